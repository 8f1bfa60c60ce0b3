#pragma once

#include <cstddef>
#include <string>

// Wide strings hold UTF-16 code units (0..0xFFFF) in wchar_t, as on Windows, although
// wchar_t is 32 bits here. These are the conversions at the edges of the process.
namespace platform {

// Native bytes (UTF-8: argv, file names) to UTF-16. A byte that is not part of valid UTF-8
// becomes the lone low surrogate U+DC80..U+DCFF of its value, so no name is lost.
std::wstring widenNative(const char* bytes, std::size_t length);
std::wstring widenNative(const std::string& bytes);

// UTF-16 to native bytes: U+DC80..U+DCFF back to the raw byte, everything else as UTF-8.
// Answers false (out unspecified) for a lone surrogate that is not such an escaped byte.
bool narrowNative(const std::wstring& text, std::string& out);

// _wcsicmp in the "C" locale: compares UTF-16 units, folding only A-Z / a-z.
int wcsicmp(const wchar_t* left, const wchar_t* right);

}  // namespace platform
