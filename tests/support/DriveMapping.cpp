/*
 * Maps a drive letter to a temporary directory through an environment variable and turns Windows
 * paths on that drive into native paths below it. The folder and file helpers build on that
 * translation and create the missing parent folders with Boost before writing.
 */
#include "tests/support/DriveMapping.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "platform/WideText.h"

namespace tesk_test {

DriveMapping::DriveMapping(char letter) : letter_(letter) {
    if (::chmod(dir_.path().c_str(), 0755) != 0) {
        throw std::runtime_error("cannot map drive to " + dir_.path());
    }
    // The variable's name uses the letter as given, so the default gives TESK_DRIVE_C.
    environment_.set(std::string("TESK_DRIVE_") + letter, dir_.path());
}

std::string DriveMapping::nativePath(const std::wstring& windowsPath) const {
    // Clearing bit 0x20 folds a lowercase letter to uppercase, so L"c:\x" matches a mapping made
    // with 'C'; letter_ itself is compared as given.
    const bool onThisDrive = windowsPath.size() >= 2 && windowsPath[1] == L':' &&
                             (windowsPath[0] & ~0x20) == static_cast<wchar_t>(letter_);
    std::string rest;
    if (!onThisDrive || !platform::narrowNative(windowsPath.substr(2), rest)) {
        throw std::invalid_argument("not a path on the mapped drive");
    }
    // Trace: L"C:x\y" leaves "x\y", which becomes "x/y" and then "/x/y"; L"C:" leaves an empty
    // rest, which names root() itself.
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (!rest.empty() && rest[0] != '/') {
        rest.insert(rest.begin(), '/');
    }
    return dir_.path() + rest;
}

void DriveMapping::writeFile(const std::string& nativePath, const std::string& bytes) {
    std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a write error that only shows on flush is still caught.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + nativePath);
    }
}

std::string DriveMapping::readFile(const std::string& nativePath) {
    std::ifstream in(nativePath, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + nativePath);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DriveMapping::makeDirectory(const std::wstring& windowsPath) const {
    const std::string native = nativePath(windowsPath);
    boost::filesystem::create_directories(native);
    return native;
}

std::string DriveMapping::makeFile(const std::wstring& windowsPath,
                                   const std::string& bytes) const {
    const std::string native = nativePath(windowsPath);
    boost::filesystem::create_directories(boost::filesystem::path(native).parent_path());
    writeFile(native, bytes);
    return native;
}

}  // namespace tesk_test
