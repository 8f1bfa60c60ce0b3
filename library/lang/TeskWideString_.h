#pragma once

#include <string>

#include "library/lang/TeskBytes_.h"
#include "library/lang/TeskLocale.h"

namespace tesk::lang {

// A holder of one wide string, and the conversions between wide strings and narrow text in
// the default charset (CP932) or bytes in a locale's character set.
class TeskWideString_ {
  public:
    TeskWideString_();
    explicit TeskWideString_(const std::wstring& text);
    // Holds fromBytes(bytes, locale).
    TeskWideString_(const TeskBytes_& bytes, const TeskLocale& locale);
    TeskWideString_(const TeskWideString_& other) = default;
    TeskWideString_& operator=(const TeskWideString_& other);
    virtual ~TeskWideString_();

    const std::wstring& getValue() const { return value; }

    // Narrow text of exactly the converted bytes, zero bytes included.
    static std::string toString(const std::wstring& text);
    // Converts text up to its first zero byte.
    static std::wstring fromString(const char* text);
    static std::wstring fromBytes(const TeskBytes_& bytes, const TeskLocale& locale);

  private:
    // ".CP932" parsed over the process's locale, so that every part comes from the name.
    static TeskLocale conversionLocale();

    std::wstring value;
};

}  // namespace tesk::lang
