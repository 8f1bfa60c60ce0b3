/*
 * Helpers that run the string/bytes converter singleton with a code page alone. A locale is built
 * from the code page. A byte buffer is copied into a std::vector so that tests can compare it.
 * toWide and toBytes each run one conversion through getInstance().
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/lang/TeskBytes_.h"
#include "library/lang/TeskLocale.h"
#include "library/lang/TeskStringBytesConverter.h"

namespace tesk_test {

using Bytes = std::vector<std::uint8_t>;

// A locale whose code page is codePage and whose other parts are empty.
inline tesk::lang::TeskLocale localeWithCodePage(const std::wstring& codePage) {
    // The leading dot puts the whole argument in the code-page part, as ".CP932" gives an empty
    // language, country and modifier.
    return tesk::lang::TeskLocale(L"." + codePage);
}

inline Bytes contents(const tesk::lang::TeskBytes_& bytes) {
    // A buffer with no block gives an empty vector instead of a range built from a null pointer.
    if (bytes.getData() == nullptr) {
        return {};
    }
    return {bytes.getData(), bytes.getData() + bytes.getLength()};
}

inline std::wstring toWide(const Bytes& bytes, const std::wstring& codePage) {
    const tesk::lang::TeskBytes_ buffer(bytes.size(), bytes.data());
    return tesk::lang::_sbconv::TeskStringBytesConverter::getInstance()->toWideString(
        buffer, localeWithCodePage(codePage));
}

inline Bytes toBytes(const std::wstring& text, const std::wstring& codePage) {
    // toBytes hands back a new buffer, which the unique_ptr deletes after its bytes are copied
    // out.
    const std::unique_ptr<tesk::lang::TeskBytes_> bytes(
        tesk::lang::_sbconv::TeskStringBytesConverter::getInstance()->toBytes(
            text, localeWithCodePage(codePage)));
    return contents(*bytes);
}

}  // namespace tesk_test
