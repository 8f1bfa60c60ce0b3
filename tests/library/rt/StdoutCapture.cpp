/*
 * Redirects file descriptor 1 into a temporary file. The constructor duplicates the file's
 * descriptor and closes the FILE, saves the old descriptor 1 and points descriptor 1 at the file.
 * restore puts the saved descriptor back once. finish reads the captured bytes from offset 0, and
 * the destructor closes the file.
 */
#include "tests/library/rt/StdoutCapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tesk_test {

StdoutCapture::StdoutCapture() {
    // Flushed first so that output already buffered goes to the old target.
    std::fflush(stdout);
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        std::abort();
    }
    file_ = ::dup(::fileno(file));
    // The duplicate keeps the file open after fclose.
    std::fclose(file);
    saved_ = ::dup(STDOUT_FILENO);
    if (file_ < 0 || saved_ < 0 || ::dup2(file_, STDOUT_FILENO) < 0) {
        std::abort();
    }
}

StdoutCapture::~StdoutCapture() {
    restore();
    if (file_ >= 0) {
        ::close(file_);
    }
}

std::string StdoutCapture::finish() {
    restore();
    std::string text;
    char buffer[4096];
    ssize_t count;
    off_t offset = 0;
    // pread reads from its own offset, because writes through descriptor 1 left the shared file
    // position at the end.
    while ((count = ::pread(file_, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
    return text;
}

void StdoutCapture::restore() {
    // saved_ is -1 once restored, so restoring after finish does nothing.
    if (saved_ < 0) {
        return;
    }
    // Flushed so that stdio output still buffered lands in the file before descriptor 1 is
    // switched back.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
}

}  // namespace tesk_test
