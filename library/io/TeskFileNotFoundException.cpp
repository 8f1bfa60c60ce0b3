/*
 * The constructors pass place, line and message straight to TeskIOException; what() and clone()
 * differ from the base only in the class name they hand to composeWhat and cloneOrNull.
 */
#include "library/io/TeskFileNotFoundException.h"

#include <utility>

#include "library/rt/CloneOrNull.h"

namespace tesk::io {

TeskFileNotFoundException::TeskFileNotFoundException(std::wstring where, int32_t line,
                                                     std::wstring message) noexcept
    : TeskIOException(std::move(where), line, std::move(message)) {}

TeskFileNotFoundException::TeskFileNotFoundException(
    const TeskFileNotFoundException& other) noexcept
    : TeskIOException(other) {}

TeskFileNotFoundException::~TeskFileNotFoundException() = default;

const char* TeskFileNotFoundException::what() const noexcept {
    // This name, not the base's, is what the composed text reports.
    return composeWhat("tesk::io::TeskFileNotFoundException");
}

_rt::TeskException* TeskFileNotFoundException::clone() const noexcept {
    return _rt::cloneOrNull(*this, L"tesk::io::TeskFileNotFoundException", 88);
}

}  // namespace tesk::io
