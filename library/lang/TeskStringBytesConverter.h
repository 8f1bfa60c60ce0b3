#pragma once

#include <string>

#include "library/lang/TeskBytes_.h"
#include "library/lang/TeskLocale.h"

namespace tesk::lang::_sbconv {

// Converts between wide text (UTF-16 units) and bytes in the character set that a locale's
// code page names.
class TeskStringBytesConverter {
  public:
    // The process-wide converter, created on the first call and never deleted; the caller
    // does not own it. Throws TeskStdException when it cannot be created.
    static TeskStringBytesConverter* getInstance();

    virtual ~TeskStringBytesConverter();
    virtual std::wstring toWideString(const TeskBytes_& bytes, const TeskLocale& locale) const = 0;
    // A new buffer owned by the caller.
    virtual TeskBytes_* toBytes(const std::wstring& text, const TeskLocale& locale) const = 0;
};

}  // namespace tesk::lang::_sbconv
