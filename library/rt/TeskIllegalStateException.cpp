/*
 * Implements the state exception over TeskRuntimeException. It can be built with or without a
 * message, what() composes with this class's name, and clone copies it through cloneOrNull.
 */
#include "library/rt/TeskIllegalStateException.h"

#include <utility>

#include "library/rt/CloneOrNull.h"

namespace tesk::_rt {

TeskIllegalStateException::TeskIllegalStateException(std::wstring where, int32_t line) noexcept
    : TeskRuntimeException(std::move(where), line) {}

// Only this constructor sets a message; the two-argument one leaves message and fullMessage empty.
TeskIllegalStateException::TeskIllegalStateException(std::wstring where, int32_t line,
                                                     std::wstring message) noexcept
    : TeskRuntimeException(std::move(where), line, std::move(message)) {}

TeskIllegalStateException::TeskIllegalStateException(
    const TeskIllegalStateException& other) noexcept
    : TeskRuntimeException(other) {}

TeskIllegalStateException::~TeskIllegalStateException() = default;

const char* TeskIllegalStateException::what() const noexcept {
    return composeWhat("tesk::_rt::TeskIllegalStateException");
}

TeskException* TeskIllegalStateException::clone() const noexcept {
    // An out-of-memory failure inside cloneOrNull yields null rather than a throw, as clone's
    // noexcept requires.
    return cloneOrNull(*this, L"tesk::_rt::TeskIllegalStateException", 81);
}

}  // namespace tesk::_rt
