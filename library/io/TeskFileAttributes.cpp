/*
 * Fills an attribute object from a path and turns its fields into one self-contained big-endian
 * record. stat takes the times from wstat64 and, when the path opens for it, the attributes and
 * creation time from readBasicInfo, then calls serialize. serialize checks the optional byte
 * strings, sizes the record with computeRecordLength, and writes a format byte, kind, the 16-bit
 * total length, flags, the fixed numbers and the optional parts in a fixed order. releaseBuffers
 * frees the owned blocks and clearFields zeroes every field; the constructor and destructor are
 * built from them.
 */
#include "library/io/TeskFileAttributes.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "library/io/TeskFileNotFoundException.h"
#include "library/rt/TeskException.h"
#include "library/rt/TeskIllegalStateException.h"
#include "library/rt/TeskSecurityException.h"
#include "library/rt/TeskStdException.h"
#include "platform/FileInfo.h"

namespace tesk::io {

namespace {

const wchar_t kWhere[] = L"tesk::io::TeskFileAttributes";
const wchar_t kStatFailed[] = L"Taking information of a file by stat was failed.";
constexpr int kAccessDenied = 13;

// The record's only format so far.
constexpr std::uint8_t kRecordFormat = 1;

// Writers of big-endian numbers; each answers the position after what it wrote.
std::uint8_t* put16(std::uint8_t* at, std::uint16_t value) {
    // htons puts the value in network (big-endian) order, and memcpy writes it without needing an
    // aligned address.
    const std::uint16_t network = htons(value);
    std::memcpy(at, &network, sizeof network);
    return at + sizeof network;
}

std::uint8_t* put32(std::uint8_t* at, std::uint32_t value) {
    const std::uint32_t network = htonl(value);
    std::memcpy(at, &network, sizeof network);
    return at + sizeof network;
}

std::uint8_t* put64(std::uint8_t* at, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    // High half first, so 0x0000000100000002 becomes 00 00 00 01 00 00 00 02.
    at = put32(at, static_cast<std::uint32_t>(bits >> 32));
    return put32(at, static_cast<std::uint32_t>(bits));
}

// A 16-bit length prefix, then the bytes; for length 0 only the prefix is written and bytes may be
// null. Three bytes take five.
std::uint8_t* putBytes(std::uint8_t* at, const std::uint8_t* bytes, std::uint16_t length) {
    at = put16(at, length);
    if (length != 0) {
        std::memcpy(at, bytes, length);
    }
    return at + length;
}

}  // namespace

TeskFileAttributes::TeskFileAttributes() noexcept {
    clearFields();
}

TeskFileAttributes::~TeskFileAttributes() {
    releaseBuffers();
    clearFields();
}

void TeskFileAttributes::stat(const std::wstring& path) {
    platform::Stat64 info;
    if (platform::wstat64(path, info) != 0) {
        // Only the access-denied number becomes a security exception; every other failure is
        // reported as not found. No field has been touched yet.
        if (errno == kAccessDenied) {
            throw _rt::TeskSecurityException(kWhere, 766, kStatFailed);
        }
        throw TeskFileNotFoundException(kWhere, 768, kStatFailed);
    }

    // The previous record is freed here, so if serialize fails below, the object is left without
    // one.
    releaseBuffers();
    // Starting flags from kTimesPresent alone drops any optional parts the holder had marked, and
    // their byte pointers are cleared with them.
    flags = kTimesPresent;
    auxWord = 0;
    auxShortA = 0;
    auxShortB = 0;
    auxTime = 0;
    creationTime = 0;
    fileAttributes = 0;
    optionalLong = 0;
    optionalShort = 0;
    optionalBytesALength = 0;
    optionalBytesA = nullptr;
    optionalBytesBLength = 0;
    optionalBytesB = nullptr;
    kind = 1;
    modifiedTime = info.modifiedTime;
    accessTime = info.accessTime;

    // A directory, or a file that someone is writing, does not open for this; the record then
    // simply lacks these two fields.
    platform::BasicInfo basic;
    if (platform::readBasicInfo(path, basic)) {
        fileAttributes = basic.fileAttributes;
        creationTime = basic.creationTime;
        flags |= kBasicInfoPresent;
    }

    serialize();
}

void TeskFileAttributes::lstat(const std::wstring& /*path*/) {
    throw _rt::TeskException(kWhere, 927, L"lstat dose not support Windows OS.");
}

void TeskFileAttributes::serialize() {
    // Both checks run before anything is allocated, so a failure keeps the previous record.
    if ((flags & kOptionalBytesAPresent) != 0 && optionalBytesA == nullptr) {
        throw _rt::TeskIllegalStateException(kWhere, 1845);
    }
    if ((flags & kOptionalBytesBPresent) != 0 && optionalBytesB == nullptr) {
        throw _rt::TeskIllegalStateException(kWhere, 1851);
    }
    const std::uint64_t length = computeRecordLength();
    // The total goes into a 16-bit field: 56 fixed bytes plus a 65535-byte string A and its 2-byte
    // prefix give 65593, which is refused.
    if (length > kMaximumRecordLength) {
        throw _rt::TeskIllegalStateException(
            kWhere, 1855, L"The attribute record is longer than its length field can state.");
    }

    auto* const buffer = static_cast<std::uint8_t*>(std::malloc(length));
    if (buffer == nullptr) {
        throw _rt::TeskStdException(kWhere, 1859, std::bad_alloc());
    }
    std::memset(buffer, 0, length);

    std::uint8_t* at = buffer;
    *at++ = kRecordFormat;
    *at++ = kind;
    at = put16(at, static_cast<std::uint16_t>(length));
    at = put32(at, flags);
    at = put32(at, auxWord);
    // The signed shorts are widened with their sign, so -1 is written as FF FF FF FF.
    at = put32(at, static_cast<std::uint32_t>(static_cast<std::int32_t>(auxShortA)));
    at = put32(at, static_cast<std::uint32_t>(static_cast<std::int32_t>(auxShortB)));
    at = put64(at, modifiedTime);
    at = put64(at, accessTime);
    at = put64(at, auxTime);
    at = put64(at, creationTime);
    at = put32(at, fileAttributes);
    // The optional parts follow in the order computeRecordLength counts them; optionalShort is
    // sign-extended to the 8 bytes counted for it, so the writes end exactly at the buffer's end.
    if ((flags & kOptionalLongPresent) != 0) {
        at = put64(at, optionalLong);
    }
    if ((flags & kOptionalBytesAPresent) != 0) {
        at = putBytes(at, optionalBytesA, optionalBytesALength);
    }
    if ((flags & kOptionalBytesBPresent) != 0) {
        at = putBytes(at, optionalBytesB, optionalBytesBLength);
    }
    if ((flags & kOptionalShortPresent) != 0) {
        put64(at, optionalShort);
    }

    // The old record is freed only once the new one is complete.
    std::free(record);
    record = buffer;
    recordLength = length;
}

// Nulling each pointer after freeing makes a second call, as in the destructor, free nothing
// twice.
void TeskFileAttributes::releaseBuffers() noexcept {
    std::free(record);
    record = nullptr;
    std::free(spareBufferA);
    spareBufferA = nullptr;
    std::free(spareBufferB);
    spareBufferB = nullptr;
}

// Clears the owned pointers without freeing them, so it expects releaseBuffers to have run or the
// object to be new.
void TeskFileAttributes::clearFields() noexcept {
    kind = 0;
    flags = 0;
    auxWord = 0;
    auxShortA = 0;
    auxShortB = 0;
    modifiedTime = 0;
    accessTime = 0;
    auxTime = 0;
    creationTime = 0;
    fileAttributes = 0;
    optionalLong = 0;
    optionalBytesALength = 0;
    optionalBytesA = nullptr;
    optionalBytesBLength = 0;
    optionalBytesB = nullptr;
    optionalShort = 0;
    spareByteA = 0;
    spareShort = 0;
    spareByteB = 0;
    recordLength = 0;
    record = nullptr;
    spareBufferA = nullptr;
    spareBufferB = nullptr;
}

std::uint64_t TeskFileAttributes::computeRecordLength() const noexcept {
    // With all four optional flags, 10 bytes in A and 0 in B: 56 + 8 + 12 + 2 + 8 = 86.
    std::uint64_t length = kFixedRecordLength;
    if ((flags & kOptionalLongPresent) != 0) {
        length += 8;
    }
    if ((flags & kOptionalBytesAPresent) != 0) {
        length += 2 + optionalBytesALength;
    }
    if ((flags & kOptionalBytesBPresent) != 0) {
        length += 2 + optionalBytesBLength;
    }
    if ((flags & kOptionalShortPresent) != 0) {
        length += 8;
    }
    return length;
}

}  // namespace tesk::io
