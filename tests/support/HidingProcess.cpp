/*
 * Forks a child that talks to the parent over two pipes. The child answers one byte once it is
 * dumpable, turns non-dumpable on a command byte and answers again, then exits when the command
 * pipe closes. If any step fails, the child exits, and the parent reads that as end of file.
 */
#include "tests/support/HidingProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/ProcessWatch.h"

namespace tesk_test {
namespace {

bool readByte(int fd) {
    char byte;
    ssize_t n;
    while ((n = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    // End of file from a writer that closed or exited gives false, and so does any error other
    // than EINTR.
    return n == 1;
}

bool writeByte(int fd) {
    const char byte = 'x';
    ssize_t n;
    while ((n = ::write(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

[[noreturn]] void runChild(int commandFd, int answerFd) {
    // A process that changed its user starts out non-dumpable; listing needs it dumpable.
    if (::prctl(PR_SET_DUMPABLE, 1) != 0 || !writeByte(answerFd) || !readByte(commandFd) ||
        ::prctl(PR_SET_DUMPABLE, 0) != 0 || !writeByte(answerFd)) {
        ::_exit(1);
    }
    readByte(commandFd);
    ::_exit(0);
}

}  // namespace

HidingProcess::HidingProcess() {
    int command[2];
    int answer[2];
    if (::pipe2(command, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        ::close(command[0]);
        ::close(command[1]);
        throw std::runtime_error("pipe failed");
    }
    child_ = ::fork();
    // Each side closes the pipe ends it does not use, so closing the last writer gives end of file
    // on the other side.
    if (child_ == 0) {
        ::close(command[1]);
        ::close(answer[0]);
        runChild(command[0], answer[1]);
    }
    ::close(command[0]);
    ::close(answer[1]);
    command_ = command[1];
    answer_ = answer[0];
    // The first answer byte means the child is dumpable and waiting. Without it, the constructor
    // closes its ends, reaps the child and throws.
    if (child_ < 0 || !readByte(answer_)) {
        end();
        throw std::runtime_error("the hiding process did not start");
    }
    procFolder_ = "/proc/" + std::to_string(child_);
}

HidingProcess::~HidingProcess() {
    end();
}

void HidingProcess::end() {
    ::close(command_);
    ::close(answer_);
    if (child_ > 0) {
        // The process ends as soon as it reads the closed pipe.
        int status = 0;
        collectWithin(child_, std::chrono::seconds(10), status);
    }
}

bool HidingProcess::hide() {
    return writeByte(command_) && readByte(answer_);
}

}  // namespace tesk_test
