#pragma once

#include <string>

#include "tests/support/TempDir.h"

namespace tesk_log_test {

// Sends a standard descriptor (1 or 2) to a temporary file for the lifetime of the object,
// so a test can read the exact bytes written to it. The file may start with some bytes,
// to show that writing never truncates it.
class OutputRedirect {
  public:
    explicit OutputRedirect(int fd, const std::string& initialBytes = "");
    ~OutputRedirect();

    // Everything the file holds so far.
    std::string bytes() const;

    OutputRedirect(const OutputRedirect&) = delete;
    OutputRedirect& operator=(const OutputRedirect&) = delete;

  private:
    tesk_test::TempDir dir_;
    std::string path_;
    int fd_;
    int saved_;
};

}  // namespace tesk_log_test
