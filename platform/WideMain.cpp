#include "platform/WideMain.h"

#include <string>
#include <vector>

#include "platform/WideText.h"

int main(int argc, char** argv) {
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
