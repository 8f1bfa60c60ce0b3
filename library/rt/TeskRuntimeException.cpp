/*
 * Implements the intermediate runtime exception, which passes construction and copying straight to
 * TeskException. what() and clone report and copy this class under its own name.
 */
#include "library/rt/TeskRuntimeException.h"

#include <utility>

#include "library/rt/CloneOrNull.h"

namespace tesk::_rt {

TeskRuntimeException::TeskRuntimeException(std::wstring where, int32_t line) noexcept
    : TeskException(std::move(where), line) {}

TeskRuntimeException::TeskRuntimeException(std::wstring where, int32_t line,
                                           std::wstring message) noexcept
    : TeskException(std::move(where), line, std::move(message)) {}

// The base copy constructor starts from the default state and calls copyFrom, so the cause is
// deep-copied rather than shared.
TeskRuntimeException::TeskRuntimeException(const TeskRuntimeException& other) noexcept
    : TeskException(other) {}

TeskRuntimeException::~TeskRuntimeException() = default;

const char* TeskRuntimeException::what() const noexcept {
    return composeWhat("tesk::_rt::TeskRuntimeException");
}

TeskException* TeskRuntimeException::clone() const noexcept {
    return cloneOrNull(*this, L"tesk::_rt::TeskRuntimeException", 81);
}

}  // namespace tesk::_rt
