#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "library/rt/TeskException.h"

namespace tesk::_rt {

// A failure of the standard kind: an allocation failure (with a heap copy of the
// std::bad_alloc) or a file-system error of the standard class (with a message).
class TeskStdException : public TeskException {
  public:
    TeskStdException(std::wstring where, int32_t line, const std::bad_alloc& failure) noexcept;
    TeskStdException(std::wstring where, int32_t line, std::wstring message) noexcept;
    TeskStdException(const TeskStdException& other) noexcept;
    ~TeskStdException() override;

    const char* what() const noexcept override;
    TeskException* clone() const noexcept override;
    virtual bool hasPrimaryCode() const noexcept;
    virtual int32_t getPrimaryCode() const noexcept;
    virtual bool hasSecondaryCode() const noexcept;
    virtual int32_t getSecondaryCode() const noexcept;

    // The carried standard exception, or null.
    const std::exception* getWrapped() const noexcept { return wrapped; }

  protected:
    // Expects an object in the default state, as the base's copyFrom does.
    void copyFrom(const TeskStdException& other) noexcept;

    std::exception* wrapped;
    bool primaryCodeSet;
    int32_t primaryCode;
    bool secondaryCodeSet;
    int32_t secondaryCode;
};

}  // namespace tesk::_rt
