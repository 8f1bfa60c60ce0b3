#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// One printf-style formatter over wide format strings, Windows meanings:
// %ls (wide string), %hs (narrow string, each byte becomes the unit of that value),
// %d, %u, %x with the flags '-', '0', '+', ' ' and a width, and %%.
namespace platform {

// Receives formatted UTF-16 units in pieces; lets one formatter fill a fixed buffer, a string
// or a stream without touching the heap.
class FormatSink {
public:
    virtual ~FormatSink() = default;
    virtual void put(const wchar_t* units, std::size_t count) = 0;
};

// Answers false when the format holds a conversion the formatter does not know; what was
// formatted before it has already reached the sink.
bool formatTo(FormatSink& sink, const wchar_t* format, va_list args);

// The count that asks _snwprintf_s / _vsnwprintf_s to fill the whole buffer.
constexpr std::size_t kTruncate = static_cast<std::size_t>(-1);

// _vsnwprintf_s: writes at most min(count, bufferSize - 1) units and a terminating NUL.
// Answers the number of units written, or -1 when formatting failed or the text did not fit
// (the buffer then holds what fitted, NUL-terminated). bufferSize 0 answers -1.
int vsnwprintf_s(wchar_t* buffer, std::size_t bufferSize, std::size_t count,
                 const wchar_t* format, va_list args);
int snwprintf_s(wchar_t* buffer, std::size_t bufferSize, std::size_t count,
                const wchar_t* format, ...);

// Unbounded form; a failed conversion leaves the text formatted up to it.
std::wstring vformatString(const wchar_t* format, va_list args);
std::wstring formatString(const wchar_t* format, ...);

}  // namespace platform
