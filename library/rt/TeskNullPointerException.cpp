/*
 * Implements the null-object exception over TeskRuntimeException. It is always built with a
 * message, what() composes with this class's name, and clone copies it through cloneOrNull.
 */
#include "library/rt/TeskNullPointerException.h"

#include <utility>

#include "library/rt/CloneOrNull.h"

namespace tesk::_rt {

// Unlike the argument and state exceptions, this class has no constructor without a message.
TeskNullPointerException::TeskNullPointerException(std::wstring where, int32_t line,
                                                   std::wstring message) noexcept
    : TeskRuntimeException(std::move(where), line, std::move(message)) {}

TeskNullPointerException::TeskNullPointerException(const TeskNullPointerException& other) noexcept
    : TeskRuntimeException(other) {}

TeskNullPointerException::~TeskNullPointerException() = default;

const char* TeskNullPointerException::what() const noexcept {
    return composeWhat("tesk::_rt::TeskNullPointerException");
}

TeskException* TeskNullPointerException::clone() const noexcept {
    return cloneOrNull(*this, L"tesk::_rt::TeskNullPointerException", 81);
}

}  // namespace tesk::_rt
