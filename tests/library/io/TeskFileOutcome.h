#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "library/io/TeskFile.h"
#include "library/rt/TeskException.h"
#include "library/rt/TeskSecurityException.h"
#include "library/rt/TeskStdException.h"
#include "platform/ErrorNumbers.h"
#include "platform/WideText.h"

// How an operation of a file object ended, as one line of text that compares exactly and
// also survives the pipe from a child process.
namespace tesk_test {

using FileOperation = std::function<bool(const tesk::io::TeskFile&)>;

inline std::string narrowText(const std::wstring& text) {
    std::string bytes;
    return platform::narrowNative(text, bytes) ? bytes : "<no UTF-8 form>";
}

inline std::string systemText(int number) {
    return platform::windowsCategory().message(number);
}

inline const char* exactClassName(const tesk::_rt::TeskException& e) {
    if (typeid(e) == typeid(tesk::_rt::TeskSecurityException)) {
        return "TeskSecurityException";
    }
    if (typeid(e) == typeid(tesk::_rt::TeskStdException)) {
        return "TeskStdException";
    }
    if (typeid(e) == typeid(tesk::_rt::TeskException)) {
        return "TeskException";
    }
    return "another TeskException";
}

// "true" / "false", or "<exact class> <where> <line> <message>".
inline std::string outcomeOf(const std::wstring& path, const FileOperation& operation) {
    std::unique_ptr<tesk::io::TeskFile> file(tesk::io::TeskFile::create(path));
    try {
        return operation(*file) ? "true" : "false";
    } catch (const tesk::_rt::TeskException& e) {
        return std::string(exactClassName(e)) + " " + narrowText(e.getWhere()) + " " +
               std::to_string(e.getLine()) + " " + narrowText(e.getMessage());
    }
}

// The outcome of a classified failure of a file object with this path and error number.
inline std::string thrown(const char* className, int line, const char* message, const char* path,
                          int number) {
    return std::string(className) + " tesk::io::TeskFile " + std::to_string(line) + " " + message +
           " (" + path + ", error=" + std::to_string(number) + ", " + systemText(number) + ").";
}

}  // namespace tesk_test
