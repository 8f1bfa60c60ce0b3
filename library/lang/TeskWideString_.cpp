/*
 * Wraps a wide string and converts text through the shared converter. toString and fromString
 * build a locale from defaultCharset alone on every call, while fromBytes takes any locale.
 */
#include "library/lang/TeskWideString_.h"

#include <cstdint>
#include <memory>

#include "library/lang/TeskLangGlobals.h"
#include "library/lang/TeskStringBytesConverter.h"
#include "library/rt/TeskNullPointerException.h"

namespace tesk::lang {

namespace {

const wchar_t kWhere[] = L"tesk::lang::TeskWideString";

// Fetches the shared converter and turns a null instance into TeskNullPointerException with the
// given line and message.
_sbconv::TeskStringBytesConverter& converter(int32_t line, const wchar_t* message) {
    _sbconv::TeskStringBytesConverter* instance = _sbconv::TeskStringBytesConverter::getInstance();
    if (instance == nullptr) {
        throw _rt::TeskNullPointerException(kWhere, line, message);
    }
    return *instance;
}

}  // namespace

TeskWideString_::TeskWideString_() = default;

TeskWideString_::TeskWideString_(const std::wstring& text) : value(text) {}

TeskWideString_::TeskWideString_(const TeskBytes_& bytes, const TeskLocale& locale)
    : value(fromBytes(bytes, locale)) {}

TeskWideString_& TeskWideString_::operator=(const TeskWideString_& other) {
    value = other.value;
    return *this;
}

TeskWideString_::~TeskWideString_() = default;

std::string TeskWideString_::toString(const std::wstring& text) {
    const TeskLocale locale = conversionLocale();
    const TeskWideString_ holder(text);
    // The unique_ptr takes ownership of the converter's new buffer and frees it after the copy
    // below.
    const std::unique_ptr<TeskBytes_> bytes(
        converter(103, L"Getting an instance for string conversion to strings was failed.")
            .toBytes(holder.value, locale));
    return std::string(reinterpret_cast<const char*>(bytes->getData()), bytes->getLength());
}

std::wstring TeskWideString_::fromString(const char* text) {
    const TeskLocale locale = conversionLocale();
    const std::string narrow(text);
    TeskBytes_ bytes;
    bytes = TeskBytes_(narrow.size(), reinterpret_cast<const std::uint8_t*>(narrow.data()));
    const TeskWideString_ holder(bytes, locale);
    return holder.value;
}

std::wstring TeskWideString_::fromBytes(const TeskBytes_& bytes, const TeskLocale& locale) {
    return converter(90, L"Getting an instance for string conversion to wide strings was failed.")
        .toWideString(bytes, locale);
}

TeskLocale TeskWideString_::conversionLocale() {
    TeskLocale locale;
    // Example: for ".X" the separator is at 0, so the language-country part is empty and left
    // unset, and "X" becomes the code page.
    locale = TeskLocale(L"." + defaultCharset);
    return locale;
}

}  // namespace tesk::lang
