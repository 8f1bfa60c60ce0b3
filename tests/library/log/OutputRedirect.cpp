/*
 * Redirects a descriptor with dup and dup2. The constructor writes the initial bytes to a new
 * file, opens the file for appending, saves a duplicate of the descriptor and points the
 * descriptor at the file. The destructor points it back and closes the duplicate.
 */
#include "tests/library/log/OutputRedirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tesk_log_test {

namespace {

void flushStandardStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

OutputRedirect::OutputRedirect(int fd, const std::string& initialBytes)
    : path_(dir_.path() + "/output"), fd_(fd), saved_(-1) {
    std::ofstream(path_, std::ios::binary) << initialBytes;
    const int file = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // stdio buffers are flushed before the switch, so output written earlier reaches the real
    // descriptor and not the file.
    flushStandardStreams();
    saved_ = ::dup(fd);
    // The descriptor is redirected only when the file opened and the duplicate was made.
    if (file < 0 || saved_ < 0 || ::dup2(file, fd) < 0) {
        throw std::runtime_error("cannot redirect descriptor " + std::to_string(fd));
    }
    ::close(file);
}

OutputRedirect::~OutputRedirect() {
    flushStandardStreams();
    ::dup2(saved_, fd_);
    ::close(saved_);
}

// No flush here: what the code under test left in a stdio buffer does not count.
std::string OutputRedirect::bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tesk_log_test
