/*
 * Declares the exception for a missing object, always built with a where, a line and a message,
 * with its own what() and clone.
 */
#pragma once

#include <cstdint>
#include <string>

#include "library/rt/TeskRuntimeException.h"

namespace tesk::_rt {

// A needed object was missing.
class TeskNullPointerException : public TeskRuntimeException {
  public:
    TeskNullPointerException(std::wstring where, int32_t line, std::wstring message) noexcept;
    TeskNullPointerException(const TeskNullPointerException& other) noexcept;
    ~TeskNullPointerException() override;

    const char* what() const noexcept override;
    TeskException* clone() const noexcept override;
};

}  // namespace tesk::_rt
