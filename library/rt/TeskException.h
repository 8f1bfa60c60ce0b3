#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tesk::_rt {

// The root of the library's exceptions: the raising class, the source line, a message and
// an owned cause. Nothing here may throw; failures end in a logged line or a null clone.
class TeskException : public std::exception {
  public:
    TeskException() noexcept;
    TeskException(std::wstring where, int32_t line) noexcept;
    TeskException(std::wstring where, int32_t line, std::wstring message) noexcept;
    TeskException(const TeskException& other) noexcept;
    TeskException& operator=(const TeskException&) = delete;
    ~TeskException() override;

    const char* what() const noexcept override;
    // A heap copy owned by the caller, or null when it cannot be made.
    virtual TeskException* clone() const noexcept;

    const std::wstring& getWhere() const noexcept { return where; }
    int32_t getLine() const noexcept { return line; }
    const std::wstring& getMessage() const noexcept { return message; }
    const std::wstring& getFullMessage() const noexcept { return fullMessage; }
    const TeskException* getCause() const noexcept { return cause; }

    void setMessage(const std::wstring& message) noexcept;
    // The message joined with the cause's full message.
    void updateMessages() noexcept;

  protected:
    // Expects an object in the default state: an earlier cause would not be released.
    void copyFrom(const TeskException& other) noexcept;
    // The description, composed on the first call and kept until the destructor.
    const char* composeWhat(const char* className) const noexcept;

    std::wstring where;
    int32_t line;
    std::wstring message;
    std::wstring fullMessage;
    TeskException* cause;
    mutable std::string whatText;
};

}  // namespace tesk::_rt
