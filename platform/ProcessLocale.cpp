/*
 * Answers the current C locale name, widened.
 */
#include "platform/ProcessLocale.h"

#include <clocale>
#include <string>

#include "platform/WideText.h"

namespace platform {

const wchar_t* currentLocaleName() {
    const char* name = std::setlocale(LC_ALL, nullptr);
    if (!name) {
        return nullptr;
    }
    // One buffer per thread: the pointer stays valid until this thread's next call.
    thread_local std::wstring wide;
    wide = widenNative(std::string(name));
    return wide.c_str();
}

}  // namespace platform
