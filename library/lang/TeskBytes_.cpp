/*
 * Keeps a byte buffer in a malloc'ed block: allocateZeroed gives every block, copyFrom fills one
 * from another buffer, and release wipes and frees it for both assignment and the destructor.
 */
#include "library/lang/TeskBytes_.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "library/rt/TeskStdException.h"

namespace tesk::lang {

namespace {

// A zero-filled block from malloc, or a TeskStdException carrying line.
std::uint8_t* allocateZeroed(std::size_t length, int32_t line) {
    auto* block = static_cast<std::uint8_t*>(std::malloc(length));
    if (block == nullptr) {
        throw _rt::TeskStdException(L"tesk::lang::TeskBytes", line, std::bad_alloc());
    }
    std::memset(block, 0, length);
    return block;
}

}  // namespace

TeskBytes_::TeskBytes_() noexcept : data(nullptr), length(0) {}

TeskBytes_::TeskBytes_(std::size_t length, const std::uint8_t* data) : data(nullptr), length(0) {
    // The fields stay null and 0 until the allocation succeeds, so a throw leaves nothing to free.
    this->data = allocateZeroed(length, 69);
    this->length = length;
    if (data != nullptr && length > 0) {
        std::memcpy(this->data, data, length);
    }
}

TeskBytes_& TeskBytes_::operator=(const TeskBytes_& other) {
    if (&other != this) {
        // Releasing first gives copyFrom the empty buffer it expects; if the copy then throws, the
        // buffer stays empty.
        release();
        copyFrom(other);
    }
    return *this;
}

TeskBytes_::~TeskBytes_() {
    release();
}

void TeskBytes_::copyFrom(const TeskBytes_& other) {
    // An empty source leaves data null instead of allocating a block.
    if (other.length == 0) {
        length = 0;
        return;
    }
    data = allocateZeroed(other.length, 42);
    length = other.length;
    std::memcpy(data, other.data, length);
}

void TeskBytes_::release() noexcept {
    if (data != nullptr) {
        // Unlike memset, explicit_bzero is not dropped for memory that is freed next.
        explicit_bzero(data, length);
        std::free(data);
    }
    data = nullptr;
    length = 0;
}

}  // namespace tesk::lang
