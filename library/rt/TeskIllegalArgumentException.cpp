/*
 * Implements the argument exception as a thin layer over TeskRuntimeException. The constructors
 * pass where and line on, what() composes with this class's name, and clone makes a heap copy
 * through cloneOrNull.
 */
#include "library/rt/TeskIllegalArgumentException.h"

#include <utility>

#include "library/rt/CloneOrNull.h"

namespace tesk::_rt {

TeskIllegalArgumentException::TeskIllegalArgumentException(std::wstring where,
                                                           int32_t line) noexcept
    : TeskRuntimeException(std::move(where), line) {}

TeskIllegalArgumentException::TeskIllegalArgumentException(
    const TeskIllegalArgumentException& other) noexcept
    : TeskRuntimeException(other) {}

TeskIllegalArgumentException::~TeskIllegalArgumentException() = default;

const char* TeskIllegalArgumentException::what() const noexcept {
    return composeWhat("tesk::_rt::TeskIllegalArgumentException");
}

TeskException* TeskIllegalArgumentException::clone() const noexcept {
    // The where-string and 81 only label the TeskStdException that cloneOrNull catches itself; the
    // caller sees just a null result.
    return cloneOrNull(*this, L"tesk::_rt::TeskIllegalArgumentException", 81);
}

}  // namespace tesk::_rt
