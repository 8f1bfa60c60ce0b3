#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "platform/Stream.h"

namespace zft {

// A stream buffer of 64 KiB in place of the runtime's one page: with 8 KiB blocks a one-page
// buffer splits every block into two system calls, and the copy then runs at well under the
// disk's pace. Must be attached before the stream's first read or write and outlive it.
class StreamBuffer {
  public:
    static constexpr std::size_t kSize = 64 * 1024;

    StreamBuffer() : bytes_(kSize) {}

    // Without it the stream keeps the runtime's buffer, which is only slower.
    void attachTo(platform::Stream& stream) {
        std::setvbuf(stream.file(), bytes_.data(), _IOFBF, bytes_.size());
    }

  private:
    std::vector<char> bytes_;
};

}  // namespace zft
