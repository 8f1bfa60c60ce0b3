#pragma once

#include <string>

namespace tesk::io {
class TeskFile;
}

namespace zft {

// Copies the source's bytes to the destination in blocks of 8 KiB, through a temporary file
// that replaces the destination only once it is complete and on the disk. Answers 0, 4 (the
// destination could not be replaced), 5 (source not opened), 6 (destination not created),
// 7 (a short read before the end) or 8 (bytes that did not reach the disk), each with its
// message. No temporary file remains. On 5, 6 and 7 the destination is as it was, and on 4
// and 8 too with one exception each: a folder at the destination's name is deleted once the
// new file is complete, so a rename that still fails then leaves the name free (4); and after
// the rename an unsynced folder leaves the new copy in place, not known to be on the disk (8).
int copyFileContents(const tesk::io::TeskFile& source, const tesk::io::TeskFile& destination);

// The answer when the destination cannot be created: its message, and 6.
int destinationNotOpened(const std::wstring& destinationPath);

}  // namespace zft
