#pragma once

#include <cstddef>
#include <cstdint>

namespace tesk::lang {

// Bytes and their count in a block of its own, overwritten with zeros before the block is
// released. No terminator, no encoding mark.
class TeskBytes_ {
  public:
    TeskBytes_() noexcept;
    // A block of length bytes (even for 0) holding a copy of data, or zeros when data is
    // null. Throws TeskStdException when the block is not given.
    TeskBytes_(std::size_t length, const std::uint8_t* data);
    TeskBytes_(const TeskBytes_&) = delete;
    // Wipes and releases the own block, then copies; a length-0 source leaves no block.
    // Throws TeskStdException (the buffer then stays empty).
    TeskBytes_& operator=(const TeskBytes_& other);
    virtual ~TeskBytes_();

    // Null while the buffer holds no block.
    const std::uint8_t* getData() const noexcept { return data; }
    std::size_t getLength() const noexcept { return length; }

  private:
    // Expects a buffer without a block.
    void copyFrom(const TeskBytes_& other);
    void release() noexcept;

    std::uint8_t* data;
    std::size_t length;
};

}  // namespace tesk::lang
