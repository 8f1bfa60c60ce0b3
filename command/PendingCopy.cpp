#include "command/PendingCopy.h"

#include <cerrno>
#include <utility>

#include <boost/system/error_code.hpp>

#include "platform/Clock.h"
#include "platform/DirectorySync.h"
#include "platform/FileSystem.h"
#include "platform/WideFormat.h"
#include "platform/WinPath.h"

namespace zft {

namespace {

// A stale file of a killed run may hold a name already; those are skipped.
constexpr int kNameAttempts = 100;

std::wstring temporaryName(const std::wstring& destinationPath, int attempt) {
    return platform::formatString(L"%ls.tmp%u-%d", destinationPath.c_str(),
                                  unsigned{platform::currentThreadId()}, attempt);
}

std::wstring folderOf(const std::wstring& path) {
    const platform::WinPath parent = platform::WinPath(path).parent_path();
    return parent.empty() ? L"." : parent.native();
}

}  // namespace

PendingCopy::PendingCopy(std::wstring destinationPath)
    : destinationPath_(std::move(destinationPath)) {}

PendingCopy::~PendingCopy() {
    stream_.reset();
    if (!placed_ && !temporaryPath_.empty()) {
        boost::system::error_code ignored;
        platform::remove(platform::WinPath(temporaryPath_), ignored);
    }
}

bool PendingCopy::create(unsigned permissions) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::wstring name = temporaryName(destinationPath_, attempt);
        stream_.reset(platform::Stream::createNew(name, "wb", permissions));
        if (stream_) {
            buffer_.attachTo(*stream_);
            temporaryPath_ = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

std::size_t PendingCopy::write(const void* data, std::size_t size) {
    return stream_->write(data, size);
}

bool PendingCopy::finish() {
    const bool synced = stream_->sync() == 0;
    return stream_.release()->close() == 0 && synced;
}

bool PendingCopy::replaceDestination() {
    boost::system::error_code error;
    platform::rename(platform::WinPath(temporaryPath_), platform::WinPath(destinationPath_), error);
    placed_ = !error;
    return placed_;
}

bool PendingCopy::syncFolder() const {
    return platform::syncDirectory(folderOf(destinationPath_)) == 0;
}

}  // namespace zft
