/*
 * Lists a folder tree with one line per entry, in the order the recursive iterator yields entries.
 */
#include "tests/support/TreeSnapshot.h"

#include <boost/filesystem/operations.hpp>

#include "tests/support/DriveMapping.h"

namespace tesk_test {

std::string treeSnapshot(const std::string& folder) {
    namespace fs = boost::filesystem;
    std::string text;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const fs::path& path = it->path();
        text += path.lexically_relative(folder).string();
        // symlink_status judges a link by itself rather than by its target, so a link to a folder
        // gets its target and no trailing slash.
        const fs::file_status status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            text += " -> " + fs::read_symlink(path).string();
        } else if (fs::is_regular_file(status)) {
            text += " = " + DriveMapping::readFile(path.string());
        } else if (fs::is_directory(status)) {
            text += "/";
        }
        // Other kinds, such as a fifo, get only their path.
        text += "\n";
    }
    return text;
}

}  // namespace tesk_test
