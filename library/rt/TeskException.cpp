/*
 * Implements the root exception. It holds an owned cause that the destructor releases and that
 * copying deep-copies through clone. updateMessages joins the message with the cause's full
 * message, and what() is composed on first use. Every member is noexcept: a failing allocation or
 * copy is caught and reported through logMessage, or ends in a null clone. A copy starts from the
 * default state and then calls copyFrom, so the cause pointer is null before copyFrom overwrites
 * it.
 */
#include "library/rt/TeskException.h"

#include <new>
#include <utility>

#include "library/lang/TeskWideString_.h"
#include "library/log/TeskLog.h"
#include "library/rt/TeskStdException.h"
#include "platform/WideFormat.h"

namespace tesk::_rt {

namespace {
const wchar_t kWhere[] = L"tesk::_rt::TeskException";
}

TeskException::TeskException() noexcept : line(0), cause(nullptr) {}

TeskException::TeskException(std::wstring where, int32_t line) noexcept
    : where(std::move(where)), line(line), cause(nullptr) {}

TeskException::TeskException(std::wstring where, int32_t line, std::wstring message) noexcept
    : where(std::move(where)), line(line), cause(nullptr) {
    setMessage(message);
}

// Delegating to the default constructor leaves cause null, which copyFrom relies on because it
// overwrites cause without deleting it.
TeskException::TeskException(const TeskException& other) noexcept : TeskException() {
    copyFrom(other);
}

TeskException::~TeskException() {
    delete cause;
}

const char* TeskException::what() const noexcept {
    return composeWhat("tesk::_rt::TeskException");
}

TeskException* TeskException::clone() const noexcept {
    TeskException* result = nullptr;
    try {
        try {
            result = new TeskException(*this);
            return result;
        } catch (const std::bad_alloc& failure) {
            // A std::bad_alloc is rethrown as a TeskStdException so that the outer handler logs it
            // together with its what() text; any other failure reaches the catch-all and is logged
            // without a description.
            throw TeskStdException(kWhere, 134, failure);
        }
    } catch (const TeskException& failure) {
        logMessage(kWhere, nullptr, 140, L"Cloning a cause of an exception was failed. %hs",
                   failure.what());
    } catch (...) {
        logMessage(kWhere, nullptr, 143, L"Cloning a cause of an exception was failed. ");
    }
    delete result;
    return nullptr;
}

void TeskException::setMessage(const std::wstring& text) noexcept {
    // Passing getMessage() itself skips the self-copy but still rebuilds fullMessage.
    if (&text != &message) {
        try {
            message = text;
        } catch (...) {
            logMessage(kWhere, nullptr, 211, L"Setting a message on an exception was failed. ");
            return;
        }
    }
    updateMessages();
}

void TeskException::updateMessages() noexcept {
    try {
        fullMessage.clear();
        // With message "read failed" and a cause whose fullMessage is "no disk", fullMessage
        // becomes "read failed no disk"; with an empty message it is just "no disk", with no
        // leading space.
        fullMessage.append(message);
        if (cause == nullptr) {
            return;
        }
        if (!fullMessage.empty()) {
            fullMessage.append(L" ");
        }
        fullMessage.append(cause->fullMessage);
    } catch (...) {
        logMessage(kWhere, nullptr, 242, L"Updating messages on an exception was failed. ");
    }
}

void TeskException::copyFrom(const TeskException& other) noexcept {
    if (&other == this) {
        return;
    }
    where = other.where;
    line = other.line;
    message = other.message;
    fullMessage = other.fullMessage;
    whatText = other.whatText;
    // Each exception owns and deletes its own cause; if cloning the cause fails, the copy simply
    // has no cause.
    cause = other.cause != nullptr ? other.cause->clone() : nullptr;
}

const char* TeskException::composeWhat(const char* className) const noexcept {
    // A setMessage after the first call does not change the returned text. Each cause adds its own
    // what() after " > ", so a chain reads like "... @ x:L5 : outer > ... @ y:L9 : inner".
    if (whatText.empty()) {
        using lang::TeskWideString_;
        std::string text(className);
        text += " @ ";
        text += TeskWideString_::toString(where);
        text += ":L";
        text += TeskWideString_::toString(platform::formatString(L"%d", line));
        text += " : ";
        text += TeskWideString_::toString(message);
        if (cause != nullptr) {
            text += " > ";
            text += cause->what();
        }
        whatText = std::move(text);
    }
    return whatText.c_str();
}

}  // namespace tesk::_rt
