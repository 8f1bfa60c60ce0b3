#pragma once

#include <cstdint>
#include <string>

#include "library/rt/TeskRuntimeException.h"

namespace tesk::_rt {

// An operation was called in a state that does not allow it.
class TeskIllegalStateException : public TeskRuntimeException {
  public:
    TeskIllegalStateException(std::wstring where, int32_t line) noexcept;
    TeskIllegalStateException(std::wstring where, int32_t line, std::wstring message) noexcept;
    TeskIllegalStateException(const TeskIllegalStateException& other) noexcept;
    ~TeskIllegalStateException() override;

    const char* what() const noexcept override;
    TeskException* clone() const noexcept override;
};

}  // namespace tesk::_rt
