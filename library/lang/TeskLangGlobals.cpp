/*
 * Defines the text-conversion globals declared in the header, in the order that header relies on.
 */
#include "library/lang/TeskLangGlobals.h"

namespace tesk::lang {

const std::wstring defaultCharset = L"CP932";

namespace _sbconv {

const std::wstring charsetUtf = L"UTF";
const std::wstring charsetUtf8 = L"UTF8";
const std::wstring charsetUtfDash8 = L"UTF-8";
const std::wstring charsetUtf16 = L"UTF16";
const std::wstring charsetUtfDash16 = L"UTF-16";

std::mutex converterMutex;
// Starts null; it is filled under converterMutex.
TeskStringBytesConverter* converterInstance = nullptr;

}  // namespace _sbconv
}  // namespace tesk::lang
