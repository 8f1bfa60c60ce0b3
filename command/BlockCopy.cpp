#include "command/BlockCopy.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "command/BackupLog.h"
#include "command/PendingCopy.h"
#include "command/StreamBuffer.h"
#include "command/StreamCloser.h"
#include "library/io/TeskFile.h"

namespace zft {

namespace {

constexpr std::size_t kBlockSize = 8192;

// The copy never gets more than the source's read and write bits; like cp, it drops the
// set-id and sticky bits.
constexpr unsigned kCopiedPermissionBits = 0777;

void reportWriteFailure(const std::wstring& destinationPath, std::size_t written,
                        std::uint64_t asked) {
    writeBackupMessage(L"Unexpected result of write : %ls (written=%d, read=%llu).\n",
                       destinationPath.c_str(), static_cast<int>(written),
                       static_cast<unsigned long long>(asked));
}

// Hands one block to the destination, continuing after a partial write.
bool writeBlock(PendingCopy& out, const unsigned char* block, std::size_t size,
                const std::wstring& destinationPath) {
    while (size > 0) {
        const std::size_t written = out.write(block, size);
        if (written == 0) {
            reportWriteFailure(destinationPath, 0, size);
            return false;
        }
        block += written;
        size -= written;
    }
    return true;
}

// Runs the block loop; 0, 7 or 8. total receives the bytes read from the source.
int copyBlocks(platform::Stream& in, PendingCopy& out, const std::wstring& sourcePath,
               const std::wstring& destinationPath, std::uint64_t& total) {
    unsigned char block[kBlockSize];
    for (;;) {
        const std::size_t n = in.read(block, kBlockSize);
        if (n < kBlockSize && !in.atEnd()) {
            writeBackupMessage(L"Unexpected EOF detection : %ls (_read=%llu).\n",
                               sourcePath.c_str(), static_cast<unsigned long long>(n));
            return 7;
        }
        total += n;
        if (!writeBlock(out, block, n, destinationPath)) {
            return 8;
        }
        if (n < kBlockSize) {
            return 0;
        }
    }
}

// A rename replaces a file, a link or a pipe in one step. Only a folder at the name has to go
// first, through the file object, which reports why it could not; after any other failure
// the earlier copy stays as it is. What stands there decides, not why the rename failed.
bool placeCopy(PendingCopy& out, const tesk::io::TeskFile& destination) {
    if (out.replaceDestination()) {
        return true;
    }
    return destination.isDirectory(true) && destination.remove() && out.replaceDestination();
}

int cannotReplace(const std::wstring& destinationPath) {
    writeBackupMessage(L"Removing the old backup was failed : %ls.\n", destinationPath.c_str());
    return 4;
}

// Creates the new file: 0, or 6 when it cannot be created, or when the copy's name leads to
// the source itself, as Windows refuses opening the destination while the source is open for
// reading only, or when the folder's flags cannot be read. 4 when the folder only lets names
// be added: no new file could replace the earlier copy, and a temporary name given there
// could never go again.
int startCopy(const platform::Stream& in, PendingCopy& out, const std::wstring& destinationPath) {
    bool onlyAddsNames = false;
    if (!in.isNamedBy(destinationPath) && out.folderOnlyAddsNames(onlyAddsNames)) {
        if (onlyAddsNames) {
            return cannotReplace(destinationPath);
        }
        if (out.create(in.permissions() & kCopiedPermissionBits)) {
            return 0;
        }
    }
    return destinationNotOpened(destinationPath);
}

}  // namespace

int destinationNotOpened(const std::wstring& destinationPath) {
    writeBackupMessage(L"Opening a destination of backup was failed : %ls.\n",
                       destinationPath.c_str());
    return 6;
}

int copyFileContents(const tesk::io::TeskFile& source, const tesk::io::TeskFile& destination) {
    const std::wstring sourcePath = source.getPath();
    const std::wstring destinationPath = destination.getPath();

    StreamBuffer inBuffer;  // outlives in
    StreamPtr in(platform::Stream::openDenyWrite(sourcePath, "rb"));
    // A pipe, a device or a socket is no file to save: its reads could wait forever or never end.
    if (!in || !in->isRegularFile()) {
        writeBackupMessage(L"Opening a source of backup was failed : %ls.\n", sourcePath.c_str());
        return 5;
    }
    inBuffer.attachTo(*in);
    PendingCopy out(destinationPath);
    if (const int result = startCopy(*in, out, destinationPath)) {
        return result;
    }
    std::uint64_t total = 0;
    const int result = copyBlocks(*in, out, sourcePath, destinationPath, total);
    in.reset();  // the source is closed before the destination
    if (result != 0) {
        return result;
    }
    // Nothing of the last bytes is known to be on the disk until the sync and the close
    // succeed: report none of them as written.
    if (!out.finish()) {
        reportWriteFailure(destinationPath, 0, total);
        return 8;
    }
    if (!placeCopy(out, destination)) {
        return cannotReplace(destinationPath);
    }
    if (!out.syncFolder()) {
        reportWriteFailure(destinationPath, 0, total);
        return 8;
    }
    writeBackupMessage(L"Backup successfull : %ls -> %ls.\n", sourcePath.c_str(),
                       destinationPath.c_str());
    return 0;
}

}  // namespace zft
