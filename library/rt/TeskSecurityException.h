#pragma once

#include <cstdint>
#include <string>

#include "library/rt/TeskRuntimeException.h"

namespace tesk::_rt {

// Access to a file or folder was denied.
class TeskSecurityException : public TeskRuntimeException {
  public:
    TeskSecurityException(std::wstring where, int32_t line, std::wstring message) noexcept;
    TeskSecurityException(const TeskSecurityException& other) noexcept;
    ~TeskSecurityException() override;

    const char* what() const noexcept override;
    TeskException* clone() const noexcept override;
};

}  // namespace tesk::_rt
