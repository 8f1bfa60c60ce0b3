/*
 * Wraps a Windows path in a file object whose queries and changes call the platform file system
 * layer and turn its error codes into library exceptions. Each operation has an ErrorLines entry,
 * and classify sorts an error number into none, not found, security, standard or unclassified.
 * Helpers then answer false, throw the exception of that class carrying the entry's line, or, for
 * changes, log the text and answer false. A directory object can also be walked: resetIterator
 * starts the walk, and hasNext and next fetch one entry ahead into pendingEntry, passing each name
 * through an optional filter.
 */
#include "library/io/TeskFile.h"

#include <memory>
#include <new>
#include <utility>

#include <boost/filesystem/file_status.hpp>

#include "library/io/TeskFileAttributes.h"
#include "library/lang/TeskWideString_.h"
#include "library/log/TeskLog.h"
#include "library/rt/TeskException.h"
#include "library/rt/TeskIllegalStateException.h"
#include "library/rt/TeskRuntimeException.h"
#include "library/rt/TeskSecurityException.h"
#include "library/rt/TeskStdException.h"
#include "platform/ErrorNumbers.h"
#include "platform/FileInfo.h"
#include "platform/FileSystem.h"
#include "platform/WideFormat.h"
#include "platform/WideText.h"

namespace tesk::io {
namespace {

namespace fs = boost::filesystem;
using boost::system::error_code;
using platform::WinPath;

// Names this class in every exception thrown and every log line written here.
const wchar_t* const kWhere = L"tesk::io::TeskFile";

// The one error number with a meaning of its own here: classify makes it a security failure, and
// probeAccess both compares the search result with it and sets it as the error.
constexpr int kAccessDenied = 5;
constexpr std::uint32_t kHiddenAttribute = 0x2;
constexpr std::uint32_t kArchiveAttribute = 0x20;

// Lines of the allocation failures that become TeskStdException.
constexpr std::int32_t kCreateLine = 228;
constexpr std::int32_t kCreateChildLine = 239;
constexpr std::int32_t kCloneLine = 650;
constexpr std::int32_t kParentLine = 670;
constexpr std::int32_t kEntryLine = 1897;

// Lines of the iteration operations called before any reset.
constexpr std::int32_t kSkipIdleLine = 1387;
constexpr std::int32_t kHasNextIdleLine = 1646;
constexpr std::int32_t kNextIdleLine = 1666;

// One operation's share of the error scheme: the phrase that ends its three messages and the
// line that each class of failure carries.
struct ErrorLines {
    const wchar_t* phrase;
    // security, standard and other are the line values given, in that order, to the security
    // exception, the standard exception, and the plain TeskException or log line.
    std::int32_t security;
    std::int32_t standard;
    std::int32_t other;
};

// Only its security line is used: getCanonicalPath throws nothing else and falls back to the
// normal path on every other error.
constexpr ErrorLines kCanonicalPathLines{L"making a canonical path of a file", 733, 0, 0};
// The same value fills both fields because readSymbolicLink throws the standard exception for
// every error that is not security, not-found and unclassified ones included.
constexpr ErrorLines kReadSymbolicLinkLines{L"reading a symbolic link name", 780, 794, 794};
constexpr ErrorLines kLengthLines{L"reading a length of a file", 823, 840, 847};
constexpr ErrorLines kIsEmptyLines{L"reading if the path is empty", 967, 983, 990};
constexpr ErrorLines kExistenceLines{L"reading existence of a file", 1483, 1499, 1506};
constexpr ErrorLines kIsFileLines{L"reading if the path is a file", 1919, 1935, 1942};
constexpr ErrorLines kIsDirectoryLines{L"reading if the path is a directory", 1971, 1987, 1994};
constexpr ErrorLines kIsSymbolicLinkLines{L"reading if the path is a symbolic link", 2023, 2039,
                                          2046};
constexpr ErrorLines kMkdirLines{L"making a directory", 1064, 1088, 1094};
constexpr ErrorLines kMkdirsLines{L"making a directories", 1118, 1142, 1148};
constexpr ErrorLines kRenameLines{L"renaming a file", 1294, 1318, 1325};
constexpr ErrorLines kRemoveLines{L"deleting a file", 1343, 1367, 1373};
// Both failures of a reset open with the security words; only the line tells them apart.
constexpr ErrorLines kResetLines{L"resetting directory iterator", 1423, 1428, 1428};
constexpr ErrorLines kResetWithFilterLines{L"resetting directory iterator with a filter", 1423,
                                           1428, 1428};

// Unclassified covers every number that classify does not list; each caller decides what that
// means for it.
enum class ErrorClass { None, NotFound, Security, Standard, Unclassified };

// Only the number decides; the category is never looked at.
ErrorClass classify(const error_code& error) {
    // Example: 0 answers None, kAccessDenied answers Security, and a number outside the listed
    // cases, such as 1, answers Unclassified.
    switch (error.value()) {
        case 0:
            return ErrorClass::None;
        case 2:
        case 3:
        case 123:
            return ErrorClass::NotFound;
        case kAccessDenied:
            return ErrorClass::Security;
        case 6:
        case 11:
        case 12:
        case 16:
        case 19:
        case 22:
        case 129:
            return ErrorClass::Standard;
        default:
            return ErrorClass::Unclassified;
    }
}

// Example: the opening "An error occurred in" with kRemoveLines gives "An error occurred in
// deleting a file.".
std::wstring familyMessage(const wchar_t* opening, const ErrorLines& lines) {
    return std::wstring(opening) + L" " + lines.phrase + L".";
}

[[noreturn]] void throwSecurity(const TeskFile& file, const ErrorLines& lines,
                                const error_code& error) {
    throw _rt::TeskSecurityException(
        kWhere, lines.security,
        file.makeErrorText(familyMessage(L"A security error occurred in", lines), error));
}

[[noreturn]] void throwStandard(const TeskFile& file, const ErrorLines& lines,
                                const error_code& error) {
    throw _rt::TeskStdException(
        kWhere, lines.standard,
        file.makeErrorText(familyMessage(L"A standard error occurred in", lines), error));
}

std::wstring unclassifiedText(const TeskFile& file, const ErrorLines& lines,
                              const error_code& error) {
    return file.makeErrorText(familyMessage(L"An error occurred in", lines), error);
}

// Throws for access denied and the standard numbers; returns for every other number.
void throwIfSecurityOrStandard(const TeskFile& file, const ErrorLines& lines,
                               const error_code& error) {
    // Both throw helpers are noreturn, so neither case falls into the next.
    switch (classify(error)) {
        case ErrorClass::Security:
            throwSecurity(file, lines, error);
        case ErrorClass::Standard:
            throwStandard(file, lines, error);
        default:
            return;
    }
}

// Not-found numbers count as unclassified here; callers with a not-found answer test first.
[[noreturn]] void throwClassified(const TeskFile& file, const ErrorLines& lines,
                                  const error_code& error) {
    // Security and standard classes leave through the first call; every other class reaches the
    // plain TeskException with the other line.
    throwIfSecurityOrStandard(file, lines, error);
    throw _rt::TeskException(kWhere, lines.other, unclassifiedText(file, lines, error));
}

// The queries that answer false when nothing is found.
bool answerQuery(const TeskFile& file, const ErrorLines& lines, const error_code& error,
                 bool answer) {
    switch (classify(error)) {
        case ErrorClass::None:
            return answer;
        case ErrorClass::NotFound:
            return false;
        default:
            throwClassified(file, lines, error);
    }
}

// A failed change throws what is classified and prints everything else, not-found included.
bool failChange(const TeskFile& file, const ErrorLines& lines, const error_code& error) {
    // An error classed as not found also lands here, so a change that finds nothing is logged and
    // answers false rather than throwing.
    throwIfSecurityOrStandard(file, lines, error);
    const std::wstring text = unclassifiedText(file, lines, error);
    logMessage(kWhere, nullptr, lines.other, L"%ls", text.c_str());
    return false;
}

// What a Windows call taking the text as a null-terminated string would see.
std::wstring upToNul(const std::wstring& text) {
    // Cuts at the first NUL: "a\0b" gives "a", so a path holding a NUL is queried and reported as
    // its prefix.
    return std::wstring(text.c_str());
}

// A negative answer may hide a refused look: a search that is refused turns the error into 5,
// in the layer's category, which has the text for Windows numbers.
void probeAccess(const WinPath& path, error_code& error) {
    // Only a refused search changes anything; every other result leaves the error as the status
    // call set it.
    if (platform::findFirstFile(upToNul(path.native())) == kAccessDenied) {
        error = platform::windowsError(kAccessDenied);
    }
}

using StatusCall = fs::file_status (*)(const WinPath&, error_code&);
using KindTest = bool (*)(fs::file_type);

bool checkStatus(const TeskFile& file, const WinPath& path, StatusCall statusCall, KindTest wanted,
                 const ErrorLines& lines, error_code& error) {
    // The probe runs only on a negative answer: a path that is found costs no extra search, and
    // one missed because the look was refused throws the refusal instead of answering false.
    const bool answer = wanted(statusCall(path, error).type());
    if (!answer) {
        probeAccess(path, error);
    }
    return answerQuery(file, lines, error, answer);
}

bool isSeparator(wchar_t unit) {
    return unit == L'\\' || unit == L'/';
}

bool isAsciiLetter(wchar_t unit) {
    return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z');
}

// Example: parent "C:\dir" and child ".\a.conf" give "C:\dir\a.conf"; a parent already ending in a
// separator gets none added, and an empty child returns the parent unchanged.
std::wstring joinChild(const std::wstring& parentPath, const std::wstring& childName) {
    const std::wstring child = stripCurrentDirectoryPrefix(childName);
    std::wstring joined = parentPath;
    if (child.empty()) {
        return joined;
    }
    // An empty parent gets no separator: the child stays relative.
    if (!joined.empty() && !isSeparator(joined.back())) {
        joined += L'\\';
    }
    joined += child;
    return joined;
}

template <typename... Args>
TeskFile* allocateFile(std::int32_t line, Args&&... args) {
    try {
        return new TeskFile(std::forward<Args>(args)...);
    } catch (const std::bad_alloc& failure) {
        // A failed allocation becomes a library exception carrying the caller's line value; any
        // other exception passes through unchanged.
        throw _rt::TeskStdException(kWhere, line, failure);
    }
}

WinPath absoluteAgainstCurrentDirectory(const WinPath& path) {
    return platform::absolute(path, platform::current_path());
}

bool makeDirectoryAnswer(const TeskFile& file, bool created, const ErrorLines& lines,
                         const error_code& error) {
    if (error.value() != 0) {
        return failChange(file, lines, error);
    }
    // When nothing was created and no error came back, the answer is whether a directory already
    // stands there, so an existing directory counts as success.
    return created || (file.exists(false) && file.isDirectory(false));
}

// Answers false in every case; with noFollowLinks the link check still runs, so its errors can
// still throw.
bool otherKind(const TeskFile& file, bool noFollowLinks) {
    if (noFollowLinks) {
        file.checkIsSymbolicLink();
    }
    return false;
}

void requireIterating(bool iterating, std::int32_t line) {
    if (!iterating) {
        throw _rt::TeskIllegalStateException(kWhere, line);
    }
}

}  // namespace

std::wstring stripCurrentDirectoryPrefix(const std::wstring& name) {
    // Only one leading ".\" goes: ".\.\a" gives ".\a", and a "./" prefix is kept.
    if (name.size() >= 2 && name[0] == L'.' && name[1] == L'\\') {
        return name.substr(2);
    }
    return name;
}

std::wstring normalizePath(const WinPath& input) {
    std::wstring text = upToNul(input.lexically_normal().native());
    fixRootSeparators(text);
    return text;
}

void fixRootSeparators(std::wstring& text) {
    // Texts of two units or fewer are left alone, which also keeps index 2 below in range.
    if (text.size() <= 2) {
        return;
    }
    // A text opening with two backslashes gets every slash turned into a backslash; a drive text
    // only its first separator, so "C:/a/b" becomes "C:\a/b".
    if (text[0] == L'\\' && text[1] == L'\\') {
        for (wchar_t& unit : text) {
            if (unit == L'/') {
                unit = L'\\';
            }
        }
    } else if (isAsciiLetter(text[0]) && text[1] == L':' && text[2] == L'/') {
        text[2] = L'\\';
    }
}

TeskFile* TeskFile::create(const std::wstring& path) {
    return allocateFile(kCreateLine, path);
}

TeskFile* TeskFile::create(const std::wstring& parentPath, const std::wstring& childName) {
    return allocateFile(kCreateChildLine, parentPath, childName);
}

TeskFile::TeskFile(const std::wstring& path) : path(path) {}

TeskFile::TeskFile(const std::wstring& parentPath, const std::wstring& childName)
    : path(joinChild(parentPath, childName)) {}

TeskFile::~TeskFile() {
    delete pendingEntry;
    pendingEntry = nullptr;
    filter = nullptr;
    iterating = false;
}

TeskFile* TeskFile::clone() const {
    // Built through the allocation helper so a failed allocation carries the clone's line; the
    // path is then copied over the empty one.
    std::unique_ptr<TeskFile> copy(allocateFile(kCloneLine, std::wstring()));
    copy->path = path;
    return copy.release();
}

TeskFile* TeskFile::getParentFile() const {
    // A path equal to its root, such as "C:\" or an empty path, answers null; a bare name like
    // "a.conf" has an empty parent path, so an object with an empty path comes back.
    if (path.compare(path.root_path()) == 0) {
        return nullptr;
    }
    const WinPath parent = path.parent_path();
    return allocateFile(kParentLine, parent.native());
}

bool TeskFile::equals(const TeskFile& other) const {
    const std::wstring otherPath = other.getPath();
    const std::wstring ownPath = getPath();
    // Case is ignored, but the texts are compared as they stand: "C:\A" equals "c:\a" but not
    // "C:\.\a".
    return platform::wcsicmp(otherPath.c_str(), ownPath.c_str()) == 0;
}

std::wstring TeskFile::getPath() const {
    return upToNul(path.native());
}

std::wstring TeskFile::getNormalPath() const {
    return normalizePath(path);
}

std::wstring TeskFile::getAbsolutePath() const {
    return upToNul(absoluteAgainstCurrentDirectory(path).native());
}

std::wstring TeskFile::getAbsoluteNormalPath() const {
    return normalizePath(absoluteAgainstCurrentDirectory(path));
}

std::wstring TeskFile::getCanonicalPath() const {
    const WinPath base = platform::current_path();
    error_code error;
    const WinPath canonical = platform::canonical(path, base, error);
    // A refused lookup throws; every other failure, not-found included, falls back to the
    // lexically normalised path, which may name nothing that exists.
    switch (classify(error)) {
        case ErrorClass::None: {
            std::wstring text = upToNul(canonical.native());
            fixRootSeparators(text);
            return text;
        }
        case ErrorClass::Security:
            throwSecurity(*this, kCanonicalPathLines, error);
        default:
            return normalizePath(path);
    }
}

std::wstring TeskFile::getName() const {
    return upToNul(path.filename().native());
}

std::wstring TeskFile::readSymbolicLink() const {
    error_code error;
    const WinPath target = platform::read_symlink(path, error);
    switch (classify(error)) {
        case ErrorClass::None:
            return upToNul(target.native());
        case ErrorClass::Security:
            throwSecurity(*this, kReadSymbolicLinkLines, error);
        default:
            throwStandard(*this, kReadSymbolicLinkLines, error);
    }
}

std::int64_t TeskFile::length() const {
    error_code error;
    const std::uintmax_t size = platform::file_size(path, error);
    // A size of zero may hide a refused lookup, so the probe runs then. On an error, a name that
    // is not a regular file answers 0, and only a file has its error thrown.
    if (size == 0) {
        probeAccess(path, error);
    }
    if (error.value() == 0) {
        return static_cast<std::int64_t>(size);
    }
    if (!checkIsFile()) {
        return 0;
    }
    throwClassified(*this, kLengthLines, error);
}

bool TeskFile::exists(bool noFollowLinks) const {
    error_code error;
    const bool answer = checkExistence(path, error);
    // With links not followed, a name that the status call reports missing may still be a dangling
    // link, so the link check decides.
    if (noFollowLinks && classify(error) == ErrorClass::NotFound) {
        return checkIsSymbolicLink();
    }
    return answer;
}

bool TeskFile::isAbsolute() const {
    return path.is_absolute();
}

bool TeskFile::isRelative() const {
    return !isAbsolute();
}

bool TeskFile::isFile(bool noFollowLinks) const {
    // With links not followed, a link is neither file nor folder, whatever it leads to.
    if (noFollowLinks && checkIsSymbolicLink()) {
        return false;
    }
    return checkIsFile();
}

bool TeskFile::isDirectory(bool noFollowLinks) const {
    if (noFollowLinks && checkIsSymbolicLink()) {
        return false;
    }
    return checkIsDirectory();
}

bool TeskFile::isSymbolicLink() const {
    return checkIsSymbolicLink();
}

bool TeskFile::isOtherKindA(bool noFollowLinks) const {
    return otherKind(*this, noFollowLinks);
}

bool TeskFile::isOtherKindB(bool noFollowLinks) const {
    return otherKind(*this, noFollowLinks);
}

bool TeskFile::isHidden() const {
    return (platform::getFileAttributes(upToNul(path.native())) & kHiddenAttribute) != 0;
}

bool TeskFile::isArchive() const {
    return (platform::getFileAttributes(upToNul(path.native())) & kArchiveAttribute) != 0;
}

bool TeskFile::isEmpty() const {
    error_code error;
    const bool empty = platform::is_empty(path, error);
    if (!empty) {
        probeAccess(path, error);
    }
    return answerQuery(*this, kIsEmptyLines, error, empty);
}

std::int64_t TeskFile::lastModified() const {
    TeskFileAttributes attributes;
    try {
        // For a link, lstat runs before stat; any library exception on the way, the null record
        // included, answers 0.
        if (checkIsSymbolicLink()) {
            attributes.lstat(path.native());
        }
        attributes.stat(getPath());
        if (attributes.record == nullptr) {
            throw _rt::TeskIllegalStateException(
                L"tesk::io::TeskFileAttributes", 449,
                L"A buffer where the information should be saved is null.");
        }
        // Example: a modifiedTime of 12 gives 12000.
        return attributes.modifiedTime * 1000;
    } catch (const _rt::TeskException&) {
        return 0;
    }
}

void TeskFile::unsupportedOperationA() const {
    // Each of the three always throws a runtime exception; only the line value differs.
    throw _rt::TeskRuntimeException(kWhere, 1022);
}

void TeskFile::unsupportedOperationB() const {
    throw _rt::TeskRuntimeException(kWhere, 1030);
}

void TeskFile::unsupportedOperationC() const {
    throw _rt::TeskRuntimeException(kWhere, 1038);
}

bool TeskFile::mkdir() const {
    error_code error;
    const bool created = platform::create_directory(path, error);
    return makeDirectoryAnswer(*this, created, kMkdirLines, error);
}

bool TeskFile::mkdirs() const {
    error_code error;
    const bool created = platform::create_directories(path, error);
    return makeDirectoryAnswer(*this, created, kMkdirsLines, error);
}

// These four answer false without touching the file system.
bool TeskFile::noOperationA() const {
    return false;
}

bool TeskFile::noOperationB() const {
    return false;
}

bool TeskFile::noOperationC() const {
    return false;
}

bool TeskFile::noOperationD() const {
    return false;
}

bool TeskFile::renameTo(const TeskFile& destination) const {
    error_code error;
    platform::rename(path, destination.path, error);
    // Success answers true; a failure throws for security and standard numbers, and otherwise is
    // logged and answers false.
    return error.value() == 0 || failChange(*this, kRenameLines, error);
}

bool TeskFile::remove() const {
    error_code error;
    platform::remove(path, error);
    return error.value() == 0 || failChange(*this, kRemoveLines, error);
}

void TeskFile::resetIterator(TeskFileFilter* filter) {
    doResetIterator(filter);
}

void TeskFile::resetIterator() {
    doResetIterator(nullptr);
}

bool TeskFile::skipRemainingEntries() {
    requireIterating(iterating, kSkipIdleLine);
    // Drains the walk so that no further entry is fetched; an entry already waiting in
    // pendingEntry stays and is still handed out.
    while (iterator != iteratorEnd) {
        iterator.increment();
    }
    return true;
}

bool TeskFile::hasNext() {
    requireIterating(iterating, kHasNextIdleLine);
    // One entry is fetched ahead into pendingEntry and kept until next hands it out, so repeated
    // hasNext calls do not advance.
    return fetchIfDirectory() && pendingEntry != nullptr;
}

TeskFile* TeskFile::next() {
    requireIterating(iterating, kNextIdleLine);
    // The caller takes ownership of the entry returned; null when the walk is done or the path is
    // no longer a directory.
    return fetchIfDirectory() ? std::exchange(pendingEntry, nullptr) : nullptr;
}

void TeskFile::doResetIterator(TeskFileFilter* newFilter) {
    // On a path that is not a directory the walk is marked started with nothing to visit: hasNext
    // and next then answer false and null.
    if (!isDirectory(false)) {
        iterating = true;
        return;
    }
    // An unconsumed entry from a previous walk is dropped before the new iterator replaces the old
    // one.
    delete pendingEntry;
    pendingEntry = nullptr;
    error_code error;
    iterator = platform::DirectoryIterator(path, error);
    if (error.value() == 0) {
        // The filter and the started state change only on success; a failed reset keeps the
        // earlier ones.
        filter = newFilter;
        iterating = true;
        return;
    }
    const ErrorLines& lines = newFilter != nullptr ? kResetWithFilterLines : kResetLines;
    const std::wstring text =
        makeErrorText(familyMessage(L"A security error occurred in", lines), error);
    if (classify(error) == ErrorClass::Security) {
        throw _rt::TeskSecurityException(kWhere, lines.security, text);
    }
    throw _rt::TeskStdException(kWhere, lines.standard, text);
}

void TeskFile::fetchNext() {
    // Skips entries the filter rejects and stops at the first one it accepts, leaving pendingEntry
    // null when the directory runs out.
    while (iterator != iteratorEnd) {
        const WinPath entryPath = iterator.path();
        const std::wstring name = upToNul(entryPath.filename().native());
        // Past the entry before the filter sees it: a filter that throws does not see it again.
        iterator.increment();
        if (filter == nullptr || filter->accept(this, name)) {
            pendingEntry = allocateFile(kEntryLine, entryPath.native());
            return;
        }
    }
}

bool TeskFile::fetchIfDirectory() {
    // Checked on every call, so a directory that is removed or replaced mid-walk ends the walk.
    if (!isDirectory(false)) {
        return false;
    }
    if (pendingEntry == nullptr) {
        fetchNext();
    }
    return true;
}

std::wstring TeskFile::makeErrorText(const std::wstring& message, const error_code& error) const {
    std::wstring text = message;
    text += L" (";
    // Example: path "C:\x" and error 5 give the message, then " (C:\x, error=5, ", the category's
    // text and ")."; an empty path leaves its part out.
    if (!path.empty()) {
        text += upToNul(path.native());
        text += L", ";
    }
    text += platform::formatString(L"error=%d, ", error.value());
    text += lang::TeskWideString_::fromString(error.category().message(error.value()).c_str());
    text += L").";
    return text;
}

bool TeskFile::checkExistence(const WinPath& target, error_code& error) const {
    // Anything but a status error or a missing file counts as existing, with links followed.
    return checkStatus(
        *this, target, platform::status,
        [](fs::file_type kind) { return kind != fs::status_error && kind != fs::file_not_found; },
        kExistenceLines, error);
}

bool TeskFile::checkIsFile() const {
    error_code error;
    return checkStatus(
        *this, path, platform::status, [](fs::file_type kind) { return kind == fs::regular_file; },
        kIsFileLines, error);
}

bool TeskFile::checkIsDirectory() const {
    error_code error;
    return checkStatus(
        *this, path, platform::status,
        [](fs::file_type kind) { return kind == fs::directory_file; }, kIsDirectoryLines, error);
}

// Uses symlink_status, so the link itself is examined, not what it leads to.
bool TeskFile::checkIsSymbolicLink() const {
    error_code error;
    return checkStatus(
        *this, path, platform::symlink_status,
        [](fs::file_type kind) { return kind == fs::symlink_file; }, kIsSymbolicLinkLines, error);
}

}  // namespace tesk::io
