#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "library/lang/TeskStringBytesConverter.h"

namespace tesk::lang::_sbconv {

// Named code pages (UTF-8 among them) through boost.locale; UTF-16 and UTF-32 (both
// little-endian, no byte-order mark) by its own handling of code units. What cannot be
// converted is left out without a report.
class TeskStringBytesGeneralConverter : public TeskStringBytesConverter {
  public:
    ~TeskStringBytesGeneralConverter() override;

    // Throws TeskIllegalArgumentException for an empty code page, TeskStdException when
    // memory runs out, and boost.locale's invalid_charset_error for a name it does not know.
    std::wstring toWideString(const TeskBytes_& bytes, const TeskLocale& locale) const override;
    TeskBytes_* toBytes(const std::wstring& text, const TeskLocale& locale) const override;

  private:
    struct FreeBlock {
        void operator()(std::uint8_t* block) const noexcept { std::free(block); }
    };
    using Block = std::unique_ptr<std::uint8_t[], FreeBlock>;

    // The bytes followed by terminatorLength zero bytes.
    static Block copyWithTerminator(const TeskBytes_& bytes, std::size_t terminatorLength);
    // The charset name for boost.locale: the low byte of each unit, up to the first zero.
    static std::string narrowName(const std::wstring& codePage);
};

}  // namespace tesk::lang::_sbconv
