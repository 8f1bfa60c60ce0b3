#pragma once

#include <memory>

#include "platform/Stream.h"

namespace zft {

// Lets a unique_ptr own a stream; close() is what deletes it. Where the result of closing
// matters, release() the pointer and close it by hand.
struct StreamCloser {
    void operator()(platform::Stream* stream) const { stream->close(); }
};

using StreamPtr = std::unique_ptr<platform::Stream, StreamCloser>;

}  // namespace zft
