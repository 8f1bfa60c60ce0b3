/*
 * Copies a file's bytes by streams, then its permission bits; the first failing step throws.
 */
#include "tests/support/PlainCopy.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace tesk_test {

void copyFileWithMode(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    struct stat info;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops st_mode's
    // file-type bits.
    if (!in || !out || !(out << in.rdbuf()) || !out.flush() || ::stat(from.c_str(), &info) != 0 ||
        ::chmod(to.c_str(), info.st_mode & 07777) != 0) {
        throw std::runtime_error("cannot copy " + from + " to " + to);
    }
}

}  // namespace tesk_test
