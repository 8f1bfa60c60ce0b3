#include "platform/WideMain.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/WideText.h"

namespace {

constexpr int kStartUpFailed = 255;

// Windows hands a program no standard handle that it could lose to a file it opens. Here a
// closed 0, 1 or 2 would be the next file's number, and console lines would land in that file.
// False when one of them stays closed.
bool openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // The lower ones are open by now, so /dev/null takes this very number.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd) {
            return false;
        }
    }
    return true;
}

// On Windows a closed pipe or the file size limit makes the write fail, and the program goes
// on; these two signals would end it here.
void ignoreWriteSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    // As a runtime whose start-up fails: the program never runs.
    if (!openClosedStandardDescriptors()) {
        return kStartUpFailed;
    }
    ignoreWriteSignals();
    std::vector<std::wstring> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(platform::widenNative(std::string(argv[i])));
    }
    std::vector<wchar_t*> wideArgv;
    wideArgv.reserve(arguments.size() + 1);
    for (std::wstring& argument : arguments) {
        wideArgv.push_back(argument.data());
    }
    wideArgv.push_back(nullptr);
    return ::wmain(argc, wideArgv.data());
}
