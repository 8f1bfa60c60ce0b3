#pragma once

#include <cstdint>
#include <string>

#include "library/rt/TeskException.h"

namespace tesk::_rt {

// An operation that the library does not carry out; the base of the argument, state,
// null and security failures.
class TeskRuntimeException : public TeskException {
  public:
    TeskRuntimeException(std::wstring where, int32_t line) noexcept;
    TeskRuntimeException(std::wstring where, int32_t line, std::wstring message) noexcept;
    TeskRuntimeException(const TeskRuntimeException& other) noexcept;
    ~TeskRuntimeException() override;

    const char* what() const noexcept override;
    TeskException* clone() const noexcept override;
};

}  // namespace tesk::_rt
