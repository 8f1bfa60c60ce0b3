#pragma once

#include <string>

namespace tesk_test {

// Sends file descriptor 1 to an anonymous temporary file until finish(), which answers the
// bytes written meanwhile.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    std::string finish();

    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

  private:
    void restore();

    int saved_;
    int file_;
};

}  // namespace tesk_test
