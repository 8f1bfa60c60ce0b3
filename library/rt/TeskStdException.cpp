#include "library/rt/TeskStdException.h"

#include <typeinfo>
#include <utility>

#include "library/rt/CloneOrNull.h"

namespace tesk::_rt {

namespace {

const wchar_t kWhere[] = L"tesk::_rt::TeskStdException";

// libstdc++'s std::exception and std::bad_alloc keep no text of their own, so a copy that
// drops the original type keeps the description here.
template <class Base>
class WithOwnText final : public Base {
  public:
    explicit WithOwnText(const char* text) : text_(text) {}
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string text_;
};

}  // namespace

TeskStdException::TeskStdException(std::wstring where, int32_t line,
                                   const std::bad_alloc& failure) noexcept
    : TeskException(std::move(where), line),
      wrapped(nullptr),
      primaryCodeSet(false),
      primaryCode(0),
      secondaryCodeSet(false),
      secondaryCode(0) {
    try {
        // A subclass's description is its own, and would be lost with its type.
        wrapped = typeid(failure) == typeid(std::bad_alloc)
                      ? new std::bad_alloc(failure)
                      : new WithOwnText<std::bad_alloc>(failure.what());
    } catch (const std::bad_alloc&) {
        // Carried on without the copy.
    }
}

TeskStdException::TeskStdException(std::wstring where, int32_t line, std::wstring message) noexcept
    : TeskException(std::move(where), line, std::move(message)),
      wrapped(nullptr),
      primaryCodeSet(false),
      primaryCode(0),
      secondaryCodeSet(false),
      secondaryCode(0) {}

TeskStdException::TeskStdException(const TeskStdException& other) noexcept
    : TeskException(),
      wrapped(nullptr),
      primaryCodeSet(false),
      primaryCode(0),
      secondaryCodeSet(false),
      secondaryCode(0) {
    copyFrom(other);
}

TeskStdException::~TeskStdException() {
    delete wrapped;
}

const char* TeskStdException::what() const noexcept {
    return composeWhat("tesk::_rt::TeskStdException");
}

TeskException* TeskStdException::clone() const noexcept {
    return cloneOrNull(*this, kWhere, 339);
}

bool TeskStdException::hasPrimaryCode() const noexcept {
    return primaryCodeSet;
}

int32_t TeskStdException::getPrimaryCode() const noexcept {
    return primaryCode;
}

bool TeskStdException::hasSecondaryCode() const noexcept {
    return secondaryCodeSet;
}

int32_t TeskStdException::getSecondaryCode() const noexcept {
    return secondaryCode;
}

void TeskStdException::copyFrom(const TeskStdException& other) noexcept {
    if (&other == this) {
        return;
    }
    TeskException::copyFrom(other);
    if (other.wrapped != nullptr) {
        try {
            try {
                wrapped = new WithOwnText<std::exception>(other.wrapped->what());
            } catch (const std::bad_alloc& failure) {
                throw TeskStdException(kWhere, 149, failure);
            }
        } catch (const TeskStdException&) {
            // The copy goes on without the standard exception.
        }
    }
    // The secondary pair is not copied: a copy answers false and 0 there.
    primaryCodeSet = other.primaryCodeSet;
    primaryCode = other.primaryCode;
}

}  // namespace tesk::_rt
