#pragma once

namespace tesk::io {
class TeskFile;
}

namespace zft {

// Copies the source's bytes to the destination in blocks of 8 KiB, through a temporary file
// that replaces the destination only once it is complete and on the disk. Answers 0, 4 (the
// destination could not be replaced), 5 (source not opened), 6 (destination not created),
// 7 (a short read before the end) or 8 (bytes that did not reach the disk), each with its
// message. On every result but 0 the destination is as it was and no temporary file remains.
int copyFileContents(const tesk::io::TeskFile& source, const tesk::io::TeskFile& destination);

}  // namespace zft
