#pragma once

#include <cstdint>
#include <new>

#include "library/rt/TeskException.h"
#include "library/rt/TeskStdException.h"

namespace tesk::_rt {

// The clone of every exception class but the base: a heap copy through the copy constructor
// (default state, then copyFrom), or null without a word when memory runs out. The failure
// still travels as a TeskStdException carrying the class's own where-string and line.
template <class Exception>
TeskException* cloneOrNull(const Exception& original, const wchar_t* where, int32_t line) noexcept {
    try {
        try {
            return new Exception(original);
        } catch (const std::bad_alloc& failure) {
            throw TeskStdException(where, line, failure);
        }
    } catch (const TeskStdException&) {
        return nullptr;
    }
}

}  // namespace tesk::_rt
