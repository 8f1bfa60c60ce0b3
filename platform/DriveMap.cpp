#include "platform/DriveMap.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>

#include "platform/ErrorNumbers.h"
#include "platform/WideText.h"

namespace platform {
namespace {

constexpr int kPathNotFound = 3;
constexpr int kBadNetworkPath = 53;
constexpr int kInvalidName = 123;

// The directory drive `letter` (A-Z) lives in. An empty variable counts as unset.
bool driveRoot(char letter, std::string& root) {
    const std::string name = std::string("TESK_DRIVE_") + letter;
    const char* value = std::getenv(name.c_str());
    if (value && *value) {
        root = value;
        return true;
    }
    if (letter == 'C' || letter == 'Z') {
        root = "/";
        return true;
    }
    return false;
}

bool isDriveName(const std::wstring& name) {
    if (name.size() != 2 || name[1] != L':') {
        return false;
    }
    const wchar_t letter = name[0];
    return (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
}

// Windows text to native bytes with '/' separators; false for a unit no name can hold.
bool encode(const std::wstring& text, std::string& native) {
    std::string bytes;
    if (!narrowNative(text, bytes)) {
        return false;
    }
    // UTF-8 and the escaped bytes 0x80..0xFF never produce a '\' byte except for '\' itself.
    std::replace(bytes.begin(), bytes.end(), '\\', '/');
    native = std::move(bytes);
    return true;
}

// Component-wise: root "/srv/c" holds "/srv/c" and "/srv/c/x", not "/srv/cc". The root
// comes without trailing '/', so "/" is the empty root and holds every absolute path.
bool holds(const std::string& root, const std::string& path) {
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

bool isSeparator(char unit) {
    return unit == '/';
}

bool isSeparator(wchar_t unit) {
    return unit == L'\\' || unit == L'/';
}

// The Windows full-path step on a path's names: "." names go, and each ".." takes the name
// before it. A ".." with no name before it is kept only while fewer than `climbs` are (a path
// with a root cannot climb above it); `climbed` counts every one that tried.
template <typename Char>
std::vector<std::basic_string<Char>> fullNames(const std::basic_string<Char>& text,
                                               std::size_t climbs, std::size_t& climbed) {
    using Text = std::basic_string<Char>;
    const Text dot(1, Char('.'));
    const Text dotDot(2, Char('.'));
    std::vector<Text> names;
    std::size_t kept = 0;  // the leading ".." in names
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        Text name = text.substr(start, end - start);
        if (name == dotDot) {
            if (names.size() > kept) {
                names.pop_back();
            } else {
                ++climbed;
                if (kept < climbs) {
                    names.push_back(std::move(name));
                    ++kept;
                }
            }
        } else if (!name.empty() && name != dot) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

// The names joined by '/', after a '/' when the text has a root; a trailing separator of the
// text is kept. No name left: the root, or "." (the empty text stays empty).
template <typename Char>
std::basic_string<Char> joined(const std::vector<std::basic_string<Char>>& names,
                               const std::basic_string<Char>& text) {
    using Text = std::basic_string<Char>;
    const bool rooted = !text.empty() && isSeparator(text.front());
    Text full;
    for (const Text& name : names) {
        if (rooted || !full.empty()) {
            full += Char('/');
        }
        full += name;
    }
    if (full.empty()) {
        return rooted ? Text(1, Char('/')) : text.empty() ? Text() : Text(1, Char('.'));
    }
    if (isSeparator(text.back())) {
        full += Char('/');
    }
    return full;
}

// What a text that begins with a separator names below that root: "/a/b".
template <typename Char>
std::basic_string<Char> belowRoot(const std::basic_string<Char>& text) {
    std::size_t climbed = 0;
    return joined(fullNames(text, 0, climbed), text);
}

// full = absolute(path, current directory): 0, or the Windows number for why the current
// directory cannot be read.
int againstCurrentDirectory(const WinPath& path, WinPath& full) {
    try {
        full = absolute(path, currentDirectory());
        return 0;
    } catch (const boost::filesystem::filesystem_error& error) {
        return windowsErrorFromErrno(error.code().value());
    }
}

// A relative path stays relative, after the full-path step: its ".." climb from the current
// directory up to the root of that directory's drive, no further. Only a path that climbs
// needs to read the current directory.
int relativeNativePath(const std::wstring& text, std::string& native) {
    std::size_t climbed = 0;
    std::vector<std::wstring> names = fullNames(text, SIZE_MAX, climbed);
    if (climbed > 0) {
        WinPath current;
        if (const int error = againstCurrentDirectory(WinPath(), current)) {
            return error;
        }
        std::size_t ignored = 0;
        const std::size_t depth = fullNames(current.relative_path().native(), 0, ignored).size();
        if (current.is_absolute() && depth < climbed) {
            names = fullNames(text, depth, ignored);
        }
    }
    return encode(joined(names, text), native) ? 0 : kInvalidName;
}

struct HeldFolder {
    std::string native;
    int fd;
};

std::vector<HeldFolder>& heldFolders() {
    static std::vector<HeldFolder> folders;
    return folders;
}

// The kernel resolves /proc/self/fd/N to the open folder itself, not to a name.
void throughHeldFolders(std::string& native) {
    for (const HeldFolder& held : heldFolders()) {
        if (holds(held.native, native)) {
            native = "/proc/self/fd/" + std::to_string(held.fd) + native.substr(held.native.size());
        }
    }
}

std::wstring withBackslashes(std::wstring text) {
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
}

}  // namespace

int toNativePath(const WinPath& path, std::string& native) {
    // Windows reads a path up to its first NUL. Cut it here, before the full-path step,
    // or Linux would cut "C:\..<NUL>x" after it.
    const std::size_t nul = path.native().find(L'\0');
    if (nul != std::wstring::npos) {
        return toNativePath(WinPath(path.native().substr(0, nul)), native);
    }
    const std::wstring rootName = path.root_name().native();
    if (rootName.empty() && !path.has_root_directory()) {
        return relativeNativePath(path.native(), native);
    }
    if (WinPath(rootName).generic_wstring().compare(0, 2, L"//") == 0) {
        return kBadNetworkPath;  // "\\server", "\\?", "\\."
    }
    if (!rootName.empty() && !isDriveName(rootName)) {
        return kInvalidName;
    }
    if (!path.is_absolute()) {
        WinPath full;
        if (const int error = againstCurrentDirectory(path, full)) {
            return error;
        }
        // Not absolute when the current directory lies under no drive.
        return full.is_absolute() ? toNativePath(full, native) : kPathNotFound;
    }
    std::string root;
    const char upperLetter = static_cast<char>(rootName[0] & ~0x20);  // ASCII letter, checked above
    if (!driveRoot(upperLetter, root)) {
        return kPathNotFound;
    }
    std::string rest;
    // The Windows full-path step, before Linux sees the path: no ".." leaves the drive's
    // folder. Lexical, as on Windows: a ".." after a link takes the link's name away.
    if (!encode(belowRoot(path.native().substr(rootName.size())), rest)) {
        return kInvalidName;
    }
    // rest begins with '/'.
    if (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    native = root + rest;
    throughHeldFolders(native);
    return 0;
}

void holdFolder(const std::string& nativeFolder, int fd) {
    std::string folder = nativeFolder;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    heldFolders().push_back({folder, fd});
}

void releaseFolder(int fd) {
    std::vector<HeldFolder>& folders = heldFolders();
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [fd](const HeldFolder& held) { return held.fd == fd; }),
                  folders.end());
}

WinPath fromNativePath(const std::string& given) {
    if (given.empty()) {
        return {};
    }
    // A link's target may hold "." and ".."; the drive is the one that holds where it leads.
    const std::string native = given[0] == '/' ? belowRoot(given) : given;
    char bestLetter = 0;
    std::size_t bestLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root;
        if (!driveRoot(letter, root)) {
            continue;
        }
        while (!root.empty() && root.back() == '/') {
            root.pop_back();
        }
        if (holds(root, native) && (!bestLetter || root.size() > bestLength)) {
            bestLetter = letter;
            bestLength = root.size();
        }
    }
    if (!bestLetter) {
        return withBackslashes(widenNative(native));
    }
    const std::size_t restStart =
        std::min(native.find_first_not_of('/', bestLength), native.size());
    return std::wstring{static_cast<wchar_t>(bestLetter), L':', L'\\'} +
           withBackslashes(widenNative(native.substr(restStart)));
}

WinPath currentDirectory() {
    std::vector<char> buffer(256);
    while (!::getcwd(buffer.data(), buffer.size())) {
        const int error = errno;
        if (error != ERANGE) {
            throw boost::filesystem::filesystem_error(
                "current_path", boost::system::error_code(error, boost::system::system_category()));
        }
        buffer.resize(buffer.size() * 2);
    }
    return fromNativePath(buffer.data());
}

}  // namespace platform
