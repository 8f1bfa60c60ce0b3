#pragma once

#include <mutex>
#include <string>

// The process-wide values of the text conversions. They are defined together in one
// translation unit so that they are constructed in this order before main and destroyed in
// the reverse order after it.
namespace tesk::lang {

// The code page of the narrow text of toString, fromString and what().
extern const std::wstring defaultCharset;

namespace _sbconv {

class TeskStringBytesConverter;

// The names that choose the converter's encoding.
extern const std::wstring charsetUtf;
extern const std::wstring charsetUtf8;
extern const std::wstring charsetUtfDash8;
extern const std::wstring charsetUtf16;
extern const std::wstring charsetUtfDash16;

// Guards the creation of converterInstance, which is never deleted.
extern std::mutex converterMutex;
extern TeskStringBytesConverter* converterInstance;

}  // namespace _sbconv
}  // namespace tesk::lang
