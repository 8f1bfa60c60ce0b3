/*
 * Declares the layer between TeskException and the file exceptions such as
 * TeskFileNotFoundException, with its own what() and clone().
 */
#pragma once

#include <cstdint>
#include <string>

#include "library/rt/TeskException.h"

namespace tesk::io {

// The base of the file exceptions.
class TeskIOException : public _rt::TeskException {
  public:
    TeskIOException(std::wstring where, int32_t line, std::wstring message) noexcept;
    TeskIOException(const TeskIOException& other) noexcept;
    ~TeskIOException() override;

    const char* what() const noexcept override;
    _rt::TeskException* clone() const noexcept override;
};

}  // namespace tesk::io
