/*
 * Forwards construction and copying to TeskException and overrides what() and clone() with this
 * class's name; each derived file exception does the same with its own.
 */
#include "library/io/TeskIOException.h"

#include <utility>

#include "library/rt/CloneOrNull.h"

namespace tesk::io {

TeskIOException::TeskIOException(std::wstring where, int32_t line, std::wstring message) noexcept
    : TeskException(std::move(where), line, std::move(message)) {}

TeskIOException::TeskIOException(const TeskIOException& other) noexcept : TeskException(other) {}

TeskIOException::~TeskIOException() = default;

const char* TeskIOException::what() const noexcept {
    return composeWhat("tesk::io::TeskIOException");
}

_rt::TeskException* TeskIOException::clone() const noexcept {
    return _rt::cloneOrNull(*this, L"tesk::io::TeskIOException", 115);
}

}  // namespace tesk::io
