/*
 * Implements the access-denied exception over TeskRuntimeException, always with a message. what()
 * composes with this class's name, and clone copies it through cloneOrNull.
 */
#include "library/rt/TeskSecurityException.h"

#include <utility>

#include "library/rt/CloneOrNull.h"

namespace tesk::_rt {

TeskSecurityException::TeskSecurityException(std::wstring where, int32_t line,
                                             std::wstring message) noexcept
    : TeskRuntimeException(std::move(where), line, std::move(message)) {}

TeskSecurityException::TeskSecurityException(const TeskSecurityException& other) noexcept
    : TeskRuntimeException(other) {}

TeskSecurityException::~TeskSecurityException() = default;

const char* TeskSecurityException::what() const noexcept {
    return composeWhat("tesk::_rt::TeskSecurityException");
}

TeskException* TeskSecurityException::clone() const noexcept {
    // 86 is passed only as the line of the TeskStdException that cloneOrNull catches and turns
    // into a null result.
    return cloneOrNull(*this, L"tesk::_rt::TeskSecurityException", 86);
}

}  // namespace tesk::_rt
