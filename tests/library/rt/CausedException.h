#pragma once

#include <cstdint>
#include <string>

#include "library/rt/TeskException.h"

namespace tesk_test {

// The library never gives an exception a cause; this test subclass does, so that the paths
// that handle one can be exercised.
class CausedException : public tesk::_rt::TeskException {
  public:
    // Takes cause (may be null) and rebuilds the full message.
    CausedException(std::wstring where, int32_t line, std::wstring message,
                    tesk::_rt::TeskException* ownedCause)
        : TeskException(std::move(where), line, std::move(message)) {
        cause = ownedCause;
        updateMessages();
    }

    // Sets the fields without rebuilding the full message, for tests of updateMessages.
    void setRaw(std::wstring newMessage, tesk::_rt::TeskException* ownedCause) {
        message = std::move(newMessage);
        delete cause;
        cause = ownedCause;
    }
};

}  // namespace tesk_test
