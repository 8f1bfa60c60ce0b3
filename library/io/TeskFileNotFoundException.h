/*
 * Declares the exception that stat throws when it cannot read a path for any reason other than
 * access denied.
 */
#pragma once

#include <cstdint>
#include <string>

#include "library/io/TeskIOException.h"

namespace tesk::io {

// Taking a file's information failed.
class TeskFileNotFoundException : public TeskIOException {
  public:
    TeskFileNotFoundException(std::wstring where, int32_t line, std::wstring message) noexcept;
    TeskFileNotFoundException(const TeskFileNotFoundException& other) noexcept;
    ~TeskFileNotFoundException() override;

    const char* what() const noexcept override;
    // Overridden so a copy keeps this type.
    _rt::TeskException* clone() const noexcept override;
};

}  // namespace tesk::io
