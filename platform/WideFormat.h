#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// One printf-style formatter over wide format strings with the meanings of the Windows runtime's
// wide family: d i o u x X c C s S p e E f F g G a A and %%, the flags - + space # 0, width and
// precision (also *), the length modifiers h hh l ll L I I32 I64 z j t w T. %s and %c are wide,
// %S and %C narrow (h narrow, l, w and T wide); a narrow string's bytes each become the unit of
// the same value. %n and anything unknown make the whole format fail. Where the runtime departs
// from the C standard, the runtime holds: the '0' flag pads an infinity or a NaN with spaces,
// and digits written after a '*' width replace it.
namespace platform {

// Receives formatted UTF-16 units in pieces; lets one formatter fill a fixed buffer, a string
// or a stream without touching the heap.
class FormatSink {
  public:
    virtual ~FormatSink() = default;
    virtual void put(const wchar_t* units, std::size_t count) = 0;
};

// Answers false when the format holds a conversion the formatter refuses; what was formatted
// before it has already reached the sink. Allocates nothing beyond what the sink does.
bool formatTo(FormatSink& sink, const wchar_t* format, va_list args);

// The count that asks _snwprintf_s / _vsnwprintf_s to fill the whole buffer.
constexpr std::size_t kTruncate = static_cast<std::size_t>(-1);

// _vsnwprintf_s: writes at most min(count, bufferSize - 1) units and a terminating NUL.
// Answers the number of units written, or -1 when formatting failed or the text did not fit.
// The buffer then holds what fitted, NUL-terminated; but a text that does not fit with a
// count not below bufferSize (other than kTruncate) leaves the buffer empty, as the runtime
// does. bufferSize 0 answers -1.
int vsnwprintf_s(wchar_t* buffer, std::size_t bufferSize, std::size_t count, const wchar_t* format,
                 va_list args);
int snwprintf_s(wchar_t* buffer, std::size_t bufferSize, std::size_t count, const wchar_t* format,
                ...);

// Unbounded form; a failed conversion leaves the text formatted up to it.
std::wstring vformatString(const wchar_t* format, va_list args);
std::wstring formatString(const wchar_t* format, ...);

}  // namespace platform
