/*
 * Declares the exception for an unacceptable argument; it takes only where and line, so its
 * message stays empty until setMessage is called.
 */
#pragma once

#include <cstdint>
#include <string>

#include "library/rt/TeskRuntimeException.h"

namespace tesk::_rt {

// An argument was not acceptable.
class TeskIllegalArgumentException : public TeskRuntimeException {
  public:
    TeskIllegalArgumentException(std::wstring where, int32_t line) noexcept;
    TeskIllegalArgumentException(const TeskIllegalArgumentException& other) noexcept;
    ~TeskIllegalArgumentException() override;

    const char* what() const noexcept override;
    TeskException* clone() const noexcept override;
};

}  // namespace tesk::_rt
