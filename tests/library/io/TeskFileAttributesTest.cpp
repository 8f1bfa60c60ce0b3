/*
 * Tests TeskFileAttributes: stat reads a file on the mapped drive into the fields and a big-endian
 * record, made of a fixed 56-byte part and optional parts that the flags select. lstat always
 * throws. serialize builds the record and throws, keeping the old one, when a selected string is
 * missing, the record would pass 65535 bytes or memory runs out. State snapshots every field,
 * pointer and record byte, so tests can show that a failed call changed nothing. The file also
 * covers TeskFile::lastModified in milliseconds.
 */
#include "library/io/TeskFileAttributes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "library/io/TeskFileNotFoundException.h"
#include "library/rt/TeskException.h"
#include "library/rt/TeskIllegalStateException.h"
#include "library/rt/TeskSecurityException.h"
#include "library/rt/TeskStdException.h"
#include "platform/FileInfo.h"
#include "tests/support/AddressSanitizer.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ProcessWatch.h"
#include "tests/support/Unprivileged.h"

namespace {

using tesk::io::TeskFileAttributes;
using Bytes = std::vector<std::uint8_t>;

const std::wstring kWhere = L"tesk::io::TeskFileAttributes";
const std::wstring kStatFailed = L"Taking information of a file by stat was failed.";

// These whole-second times are set on every file the fixture makes, and their big-endian bytes
// appear in the records below.
constexpr std::int64_t kModified = 1700000000;  // 0x6553F100
constexpr std::int64_t kAccessed = 1600000000;  // 0x5F5E1000

// An empty vector when no record exists; otherwise a copy of recordLength bytes.
Bytes recordOf(const TeskFileAttributes& attributes) {
    if (attributes.record == nullptr) {
        return {};
    }
    return Bytes(attributes.record, attributes.record + attributes.recordLength);
}

Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
    // Out of range gives an empty vector instead of undefined behaviour, so a short record fails
    // the comparison and does not crash.
    if (offset + count > bytes.size()) {
        return {};
    }
    return Bytes(bytes.begin() + offset, bytes.begin() + offset + count);
}

Bytes bigEndian64(std::int64_t value) {
    Bytes bytes;
    // Most significant byte first; the unsigned cast makes negatives shift cleanly, so -2 gives FF
    // FF FF FF FF FF FF FE.
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift));
    }
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Every field with the record's address and bytes: what "the object did not change" means.
struct State {
    // Fields widened to 64 bits; pointers are kept as integers, so a swapped buffer counts as a
    // change even with equal content.
    std::vector<std::int64_t> fields;
    Bytes recordBytes;

    explicit State(const TeskFileAttributes& a)
        : fields{a.kind,
                 a.flags,
                 a.auxWord,
                 a.auxShortA,
                 a.auxShortB,
                 a.modifiedTime,
                 a.accessTime,
                 a.auxTime,
                 a.creationTime,
                 a.fileAttributes,
                 a.optionalLong,
                 a.optionalBytesALength,
                 reinterpret_cast<std::intptr_t>(a.optionalBytesA),
                 a.optionalBytesBLength,
                 reinterpret_cast<std::intptr_t>(a.optionalBytesB),
                 a.optionalShort,
                 a.spareByteA,
                 a.spareShort,
                 a.spareByteB,
                 static_cast<std::int64_t>(a.recordLength),
                 reinterpret_cast<std::intptr_t>(a.record),
                 reinterpret_cast<std::intptr_t>(a.spareBufferA),
                 reinterpret_cast<std::intptr_t>(a.spareBufferB)},
          recordBytes(recordOf(a)) {}

    bool operator==(const State& other) const {
        return fields == other.fields && recordBytes == other.recordBytes;
    }
};

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// utimensat takes the access time first and the modification time second; flag 0 follows links.
void setTimes(const std::string& nativePath, std::int64_t accessed, std::int64_t modified,
              long modifiedNanoseconds = 0) {
    const timespec times[2] = {{static_cast<time_t>(accessed), 0},
                               {static_cast<time_t>(modified), modifiedNanoseconds}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, nativePath.c_str(), times, 0)) << nativePath;
}

class TeskFileAttributesTest : public ::testing::Test {
  protected:
    // A file or folder at a Windows path of the mapped drive, with the two known times.
    std::string makeFile(const std::wstring& path, mode_t mode = 0644) {
        const std::string native = drive.nativePath(path);
        // Writing sets the modification time, so the known times are set only after it.
        tesk_test::DriveMapping::writeFile(native, "content");
        ::chmod(native.c_str(), mode);
        setTimes(native, kAccessed, kModified);
        return native;
    }
    std::string makeFolder(const std::wstring& path, mode_t mode = 0755) {
        const std::string native = drive.nativePath(path);
        ::mkdir(native.c_str(), mode);
        ::chmod(native.c_str(), mode);
        setTimes(native, kAccessed, kModified);
        return native;
    }

    tesk_test::DriveMapping drive;
};

TEST_F(TeskFileAttributesTest, StatOfReadableFileWritesTimesAndBasicInfo) {
    makeFile(L"C:\\file.txt");
    // The creation time cannot be set by the test, so the expected value comes from the platform's
    // own reading.
    platform::BasicInfo basic;
    ASSERT_TRUE(platform::readBasicInfo(L"C:\\file.txt", basic));

    TeskFileAttributes attributes;
    attributes.stat(L"C:\\file.txt");

    EXPECT_EQ(1, attributes.kind);
    EXPECT_EQ(0x1B000000u, attributes.flags);
    EXPECT_EQ(kModified, attributes.modifiedTime);
    EXPECT_EQ(kAccessed, attributes.accessTime);
    EXPECT_EQ(basic.creationTime, attributes.creationTime);
    EXPECT_EQ(0x20u, attributes.fileAttributes);
    ASSERT_EQ(56u, attributes.recordLength);
    // Bytes 2 and 3 hold the length 0x0038 = 56. The times sit at offsets 20, 28, 36 and 44, and
    // the attribute word at 52.
    const Bytes expected = concat({
        {0x01, 0x01, 0x00, 0x38, 0x1B, 0x00, 0x00, 0x00},
        Bytes(12, 0),                                      // auxWord, auxShortA, auxShortB
        {0x00, 0x00, 0x00, 0x00, 0x65, 0x53, 0xF1, 0x00},  // modified
        {0x00, 0x00, 0x00, 0x00, 0x5F, 0x5E, 0x10, 0x00},  // accessed
        Bytes(8, 0),                                       // auxTime
        bigEndian64(basic.creationTime),
        {0x00, 0x00, 0x00, 0x20},
    });
    EXPECT_EQ(expected, recordOf(attributes));
}

// Where the basic information cannot be read, only the two times are present.
TEST_F(TeskFileAttributesTest, BasicInfoOnlyWhenTheFileOpensForReading) {
    struct Case {
        const wchar_t* path;
        bool folder;
        int lock;  // 0 none, 1 shared (a reader), 2 exclusive (a writer)
        bool basicInfo;
    };
    const Case cases[] = {
        {L"C:\\folder", true, 0, false},
        {L"C:\\held by a writer.txt", false, 2, false},
        {L"C:\\held by a reader.txt", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        const std::string native = c.folder ? makeFolder(c.path) : makeFile(c.path);
        std::unique_ptr<tesk_test::LockHolder> holder;
        if (c.lock != 0) {
            // true asks for an exclusive lock, false for a shared one.
            holder = std::make_unique<tesk_test::LockHolder>(native, c.lock == 2);
            ASSERT_TRUE(holder->holding());
        }

        TeskFileAttributes attributes;
        attributes.stat(c.path);

        const Bytes record = recordOf(attributes);
        // The record keeps its 56 bytes whether or not the basic information was read.
        ASSERT_EQ(56u, record.size());
        // Offset 20 holds the modification time, which is written in every case.
        EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x00, 0x65, 0x53, 0xF1, 0x00}), slice(record, 20, 8));
        if (c.basicInfo) {
            EXPECT_EQ(0x1B000000u, attributes.flags);
            EXPECT_EQ(0x20u, attributes.fileAttributes);
        } else {
            // Without basic information the flags take another value, and the creation time and
            // attributes stay zero, so bytes 44 to 55 are all zero.
            EXPECT_EQ(0x18000000u, attributes.flags);
            EXPECT_EQ(0, attributes.creationTime);
            EXPECT_EQ(0u, attributes.fileAttributes);
            EXPECT_EQ((Bytes{0x18, 0x00, 0x00, 0x00}), slice(record, 4, 4));
            EXPECT_EQ(Bytes(12, 0), slice(record, 44, 12));
        }
    }
}

// stat starts afresh: earlier optional parts go, the spare bytes stay.
TEST_F(TeskFileAttributesTest, StatReplacesEverythingButTheSpareBytes) {
    makeFile(L"C:\\file.txt");
    const std::uint8_t bytes[] = {1, 2, 3};
    TeskFileAttributes attributes;
    // All four optional parts are selected, so the record grows by the long (8), string A (2 + 3),
    // string B (2 + 2) and the short (8), giving 81 bytes.
    attributes.flags =
        TeskFileAttributes::kOptionalLongPresent | TeskFileAttributes::kOptionalBytesAPresent |
        TeskFileAttributes::kOptionalBytesBPresent | TeskFileAttributes::kOptionalShortPresent;
    attributes.auxWord = 1;
    attributes.auxShortA = 2;
    attributes.auxShortB = 3;
    attributes.auxTime = 4;
    attributes.optionalLong = 5;
    attributes.optionalShort = 6;
    attributes.optionalBytesA = bytes;
    attributes.optionalBytesALength = 3;
    attributes.optionalBytesB = bytes;
    attributes.optionalBytesBLength = 2;
    attributes.spareByteA = 7;
    attributes.spareShort = 8;
    attributes.spareByteB = 9;
    attributes.serialize();
    ASSERT_EQ(56u + 8 + 5 + 4 + 8, attributes.recordLength);

    // A successful stat clears all earlier optional data and builds a new record.
    attributes.stat(L"C:\\file.txt");

    EXPECT_EQ(0x1B000000u, attributes.flags);
    EXPECT_EQ(0, attributes.auxWord);
    EXPECT_EQ(0, attributes.auxShortA);
    EXPECT_EQ(0, attributes.auxShortB);
    EXPECT_EQ(0, attributes.auxTime);
    EXPECT_EQ(0, attributes.optionalLong);
    EXPECT_EQ(0, attributes.optionalShort);
    EXPECT_EQ(nullptr, attributes.optionalBytesA);
    EXPECT_EQ(0, attributes.optionalBytesALength);
    EXPECT_EQ(nullptr, attributes.optionalBytesB);
    EXPECT_EQ(0, attributes.optionalBytesBLength);
    // The spare fields survive a stat untouched.
    EXPECT_EQ(7, attributes.spareByteA);
    EXPECT_EQ(8, attributes.spareShort);
    EXPECT_EQ(9, attributes.spareByteB);
    EXPECT_EQ(56u, attributes.recordLength);
    // Bytes 8 to 19 hold auxWord, auxShortA and auxShortB, now all zero.
    EXPECT_EQ(Bytes(12, 0), slice(recordOf(attributes), 8, 12));
}

TEST_F(TeskFileAttributesTest, FailedStatThrowsNotFoundAndKeepsTheObject) {
    makeFile(L"C:\\file.txt");
    const wchar_t* const missing[] = {
        L"C:\\missing.txt", L"C:\\no\\such\\file.txt",
        L"C:\\file.txt\\below",          // a file where a folder should be
        L"\\\\server\\share\\file.txt",  // UNC paths name no file here
    };
    for (const wchar_t* path : missing) {
        SCOPED_TRACE(narrow(path));
        TeskFileAttributes attributes;
        // Statting a real file first gives State a full record to compare against.
        attributes.stat(L"C:\\file.txt");
        const State before(attributes);
        try {
            attributes.stat(path);
            ADD_FAILURE() << "no exception";
        } catch (const tesk::io::TeskFileNotFoundException& e) {
            EXPECT_EQ(kWhere, e.getWhere());
            // Every kind of missing path reports the same line and message.
            EXPECT_EQ(768, e.getLine());
            EXPECT_EQ(kStatFailed, e.getMessage());
        }
        // Not one field, pointer or record byte changed.
        EXPECT_TRUE(before == State(attributes));
    }
}

// Run unprivileged: a closed folder refuses the stat itself (errno 13); a file that nobody may
// read still stats, but its basic information cannot be read.
TEST_F(TeskFileAttributesTest, DeniedStatThrowsSecurityAndKeepsTheObject) {
    makeFile(L"C:\\open.txt");
    // Write-only: it can be statted, but not opened for reading.
    makeFile(L"C:\\unreadable.txt", 0200);
    makeFolder(L"C:\\closed");
    makeFile(L"C:\\closed\\secret.txt");
    ASSERT_EQ(0, ::chmod(drive.nativePath(L"C:\\closed").c_str(), 0));

    std::string failure;
    const int status = tesk_test::runUnprivileged(
        [](std::string& out) {
            TeskFileAttributes attributes;
            attributes.stat(L"C:\\unreadable.txt");
            // The unreadable file is statted without basic information, as in
            // BasicInfoOnlyWhenTheFileOpensForReading.
            if (attributes.flags != 0x18000000u || attributes.recordLength != 56) {
                out = "unreadable file: basic information was read";
                return 1;
            }
            attributes.stat(L"C:\\open.txt");
            const State before(attributes);
            try {
                attributes.stat(L"C:\\closed\\secret.txt");
                out = "no exception";
                return 1;
            } catch (const tesk::_rt::TeskSecurityException& e) {
                if (e.getWhere() != kWhere || e.getLine() != 766 || e.getMessage() != kStatFailed) {
                    out = "wrong exception: " + narrow(e.getWhere()) + " " +
                          std::to_string(e.getLine()) + " " + narrow(e.getMessage());
                    return 1;
                }
            } catch (const tesk::_rt::TeskException& e) {
                out = "not a security exception: line " + std::to_string(e.getLine());
                return 1;
            }
            if (!(before == State(attributes))) {
                out = "the object changed";
                return 1;
            }
            return 0;
        },
        failure);
    EXPECT_EQ(0, status) << failure;
}

TEST_F(TeskFileAttributesTest, LstatAlwaysThrowsAndChangesNothing) {
    makeFile(L"C:\\file.txt");
    for (const wchar_t* path : {L"C:\\file.txt", L"C:\\missing.txt"}) {
        SCOPED_TRACE(narrow(path));
        TeskFileAttributes attributes;
        attributes.stat(L"C:\\file.txt");
        const State before(attributes);
        try {
            attributes.lstat(path);
            ADD_FAILURE() << "no exception";
        } catch (const tesk::_rt::TeskException& e) {
            // Must be exactly the base class, not a subclass of it.
            EXPECT_EQ(typeid(tesk::_rt::TeskException), typeid(e));
            EXPECT_EQ(kWhere, e.getWhere());
            EXPECT_EQ(927, e.getLine());
            EXPECT_EQ(L"lstat dose not support Windows OS.", e.getMessage());
        }
        EXPECT_TRUE(before == State(attributes));
    }
}

// Whole seconds times 1000; 0 for whatever cannot be stat'ed as itself, links included.
TEST_F(TeskFileAttributesTest, LastModifiedInMilliseconds) {
    // The 750000000 nanoseconds are dropped: the expectation is 1700000000 × 1000, not
    // 1700000000750.
    setTimes(makeFile(L"C:\\file.txt"), kAccessed, kModified, 750000000);
    makeFolder(L"C:\\folder");
    // Both link targets are relative to the link's own folder. Even the link to the existing
    // file.txt yields 0, like the dangling one.
    ASSERT_EQ(0, ::symlink("file.txt", drive.nativePath(L"C:\\link").c_str()));
    ASSERT_EQ(0, ::symlink("missing", drive.nativePath(L"C:\\dangling").c_str()));
    struct Case {
        const wchar_t* path;
        std::int64_t expected;
    };
    const Case cases[] = {
        {L"C:\\file.txt", kModified * 1000},
        {L"C:\\folder", kModified * 1000},
        {L"C:\\missing.txt", 0},
        {L"C:\\file.txt\\below", 0},
        {L"C:\\link", 0},
        {L"C:\\dangling", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        EXPECT_EQ(c.expected, tesk::io::TeskFile(c.path).lastModified());
    }
}

TEST_F(TeskFileAttributesTest, LastModifiedOfDeniedPathIsZero) {
    makeFile(L"C:\\open.txt");
    makeFolder(L"C:\\closed");
    makeFile(L"C:\\closed\\secret.txt");
    ASSERT_EQ(0, ::chmod(drive.nativePath(L"C:\\closed").c_str(), 0));
    // Returns bit 1 when the readable file is wrong and bit 2 when the denied one is not 0, so 3
    // means both failed.
    const int status = tesk_test::runUnprivileged([] {
        const bool open = tesk::io::TeskFile(L"C:\\open.txt").lastModified() == kModified * 1000;
        const bool closed = tesk::io::TeskFile(L"C:\\closed\\secret.txt").lastModified() == 0;
        return (open ? 0 : 1) | (closed ? 0 : 2);
    });
    EXPECT_EQ(0, status) << "1: readable file wrong, 2: denied file not 0";
}

// Every fixed field at its offset: byte order, zero extension of the word, sign extension of
// the two shorts.
TEST(TeskFileAttributesRecord, FixedPartByteForByte) {
    TeskFileAttributes attributes;
    attributes.kind = 7;
    attributes.flags = 0x1B000000u;
    attributes.auxWord = 0xFFFE;
    attributes.auxShortA = -2;
    attributes.auxShortB = 0x1234;
    attributes.modifiedTime = 0x0102030405060708;
    attributes.accessTime = -2;
    // Each 64-bit value is written whole, with no carry between its halves.
    attributes.auxTime = 0x7FFFFFFF80000000;
    attributes.creationTime = 0x01D9F0A0B0C0D0E0;
    attributes.fileAttributes = 0xA1B2C3D4u;
    // The spare fields are set to 0x55, yet that byte appears nowhere in the expected 56 bytes.
    attributes.spareByteA = 0x55;
    attributes.spareShort = 0x5555;
    attributes.spareByteB = 0x55;

    attributes.serialize();

    const Bytes expected = {
        0x01, 0x07, 0x00, 0x38, 0x1B, 0x00, 0x00, 0x00,  //
        0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE,  //
        0x00, 0x00, 0x12, 0x34,                          //
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  //
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,  //
        0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00,  //
        0x01, 0xD9, 0xF0, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0,  //
        0xA1, 0xB2, 0xC3, 0xD4,
    };
    EXPECT_EQ(56u, attributes.recordLength);
    EXPECT_EQ(expected, recordOf(attributes));
}

TEST(TeskFileAttributesRecord, OptionalPartsInTheirOrder) {
    const std::uint8_t ab[] = {'a', 'b'};
    const std::uint8_t xyz[] = {'x', 'y', 'z'};
    constexpr std::uint32_t kLong = TeskFileAttributes::kOptionalLongPresent;
    constexpr std::uint32_t kShort = TeskFileAttributes::kOptionalShortPresent;
    constexpr std::uint32_t kA = TeskFileAttributes::kOptionalBytesAPresent;
    constexpr std::uint32_t kB = TeskFileAttributes::kOptionalBytesBPresent;
    const Bytes longBytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const Bytes minusTwo = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint16_t lengthA;
        std::uint16_t lengthB;
        std::size_t length;
        Bytes tail;  // the record from offset 56 on
    };
    // Parts follow in the order long, string A, string B, short. The long and the short take 8
    // bytes each, and a string takes a 2-byte length plus its bytes, so "both strings" is 56 + 2 +
    // 2 + 2 + 3 = 65.
    const Case cases[] = {
        {"all four, empty strings", kLong | kA | kB | kShort, 0, 0, 76,
         concat({longBytes, {0, 0, 0, 0}, minusTwo})},
        {"all but the long", kA | kB | kShort, 0, 0, 68, concat({{0, 0, 0, 0}, minusTwo})},
        {"the short alone", kShort, 0, 0, 64, minusTwo},
        {"both strings", kA | kB, 2, 3, 65, {0, 2, 'a', 'b', 0, 3, 'x', 'y', 'z'}},
        {"second string alone", kB, 2, 3, 61, {0, 3, 'x', 'y', 'z'}},
        {"no flags, values ignored", 0, 2, 3, 56, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeskFileAttributes attributes;
        attributes.flags = c.flags;
        attributes.optionalLong = 0x1122334455667788;
        // Written sign-extended over 8 bytes, as minusTwo shows.
        attributes.optionalShort = -2;
        attributes.optionalBytesA = ab;
        attributes.optionalBytesALength = c.lengthA;
        attributes.optionalBytesB = xyz;
        attributes.optionalBytesBLength = c.lengthB;

        attributes.serialize();

        const Bytes record = recordOf(attributes);
        ASSERT_EQ(c.length, attributes.recordLength);
        ASSERT_EQ(c.length, record.size());
        // The record length sits big-endian at bytes 2 and 3; for 65 that is 00 41.
        EXPECT_EQ(
            (Bytes{static_cast<std::uint8_t>(c.length >> 8), static_cast<std::uint8_t>(c.length)}),
            slice(record, 2, 2));
        EXPECT_EQ(c.tail, slice(record, 56, record.size() - 56));
    }
}

TEST(TeskFileAttributesRecord, LongestRecordTheLengthFieldCanState) {
    // 65535 − 56 − 2 = 65477 payload bytes fill the record to exactly 65535, the largest length 16
    // bits can hold.
    const Bytes payload(65535 - 56 - 2, 0xA5);
    TeskFileAttributes attributes;
    attributes.flags = TeskFileAttributes::kOptionalBytesAPresent;
    attributes.optionalBytesA = payload.data();
    attributes.optionalBytesALength = static_cast<std::uint16_t>(payload.size());

    attributes.serialize();

    const Bytes record = recordOf(attributes);
    ASSERT_EQ(65535u, record.size());
    EXPECT_EQ((Bytes{0xFF, 0xFF}), slice(record, 2, 2));
    // The string's length prefix: 0xFFC5 = 65477.
    EXPECT_EQ((Bytes{0xFF, 0xC5}), slice(record, 56, 2));
    EXPECT_EQ(payload, slice(record, 58, payload.size()));
}

// A refused serialize keeps the record that was there.
TEST(TeskFileAttributesRecord, RefusedSerializeKeepsThePreviousRecord) {
    const Bytes big(65535 - 56 - 2, 0xA5);
    constexpr std::uint32_t kA = TeskFileAttributes::kOptionalBytesAPresent;
    constexpr std::uint32_t kB = TeskFileAttributes::kOptionalBytesBPresent;
    constexpr std::uint32_t kLong = TeskFileAttributes::kOptionalLongPresent;
    struct Case {
        const char* name;
        std::uint32_t flags;
        const std::uint8_t* bytesA;
        std::uint16_t lengthA;
        const std::uint8_t* bytesB;
        std::uint16_t lengthB;
        int line;
        bool hasMessage;
    };
    const std::uint8_t* const data = big.data();
    const auto bigLength = static_cast<std::uint16_t>(big.size());
    // With both strings selected, 56 + 2 + 65476 + 2 + 0 = 65536 bytes, one too many.
    const auto oneTooMany = static_cast<std::uint16_t>(bigLength - 1);
    // A string counts as missing when its flag is set and its pointer is null, even at length 0;
    // when both are missing, the first one is reported.
    const Case cases[] = {
        {"first string missing", kA, nullptr, 0, data, 0, 1845, false},
        {"second string missing", kB, data, 0, nullptr, 0, 1851, false},
        {"both missing: the first is named", kA | kB, nullptr, 0, nullptr, 0, 1845, false},
        {"one byte too long", kA | kB, data, oneTooMany, data, 0, 1855, true},
        {"too long with the long", kA | kLong, data, bigLength, nullptr, 0, 1855, true},
        {"two strings too long together", kA | kB, data, 40000, data, 40000, 1855, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeskFileAttributes attributes;
        attributes.modifiedTime = kModified;
        // A first serialize leaves a 56-byte record, which the refused call must keep.
        attributes.serialize();
        attributes.flags = c.flags;
        attributes.optionalBytesA = c.bytesA;
        attributes.optionalBytesALength = c.lengthA;
        attributes.optionalBytesB = c.bytesB;
        attributes.optionalBytesBLength = c.lengthB;
        const State before(attributes);
        try {
            attributes.serialize();
            ADD_FAILURE() << "no exception";
        } catch (const tesk::_rt::TeskIllegalStateException& e) {
            EXPECT_EQ(kWhere, e.getWhere());
            EXPECT_EQ(c.line, e.getLine());
            EXPECT_EQ(c.hasMessage, !e.getMessage().empty());
        }
        EXPECT_TRUE(before == State(attributes));
        EXPECT_EQ(56u, attributes.recordLength);
    }
}

// A real allocation failure: a child process under an address-space limit, with its heap
// filled up to that limit and a little memory kept back for the exception itself.
TEST(TeskFileAttributesRecord, AllocationFailureThrowsStdAndKeepsTheRecord) {
#if TESK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's allocator does not fail under an address limit";
#else
    // Static, so the 60000 bytes take no heap or stack space; the record would need 56 + 2 + 60000
    // = 60058 bytes.
    static std::uint8_t payload[60000];
    // The address limit and the filled heap affect only the forked child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TeskFileAttributes attributes;
        // The record that must survive exists before the limit is set.
        attributes.serialize();
        attributes.flags = TeskFileAttributes::kOptionalBytesAPresent;
        attributes.optionalBytesA = payload;
        attributes.optionalBytesALength = sizeof payload;
        const State ready(attributes);

        long pages = 0;
        // The first number in statm is the process's total size in pages.
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        // The current size plus 1 MiB, so the loop below runs out of memory quickly.
        const rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (1 << 20);
        const rlimit address = {limit, limit};
        // Exit status 3 tells the parent to skip.
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &address) != 0) {
            ::_exit(3);
        }
        // volatile: the optimiser may drop allocations whose blocks nobody uses.
        void* volatile reserve = std::malloc(16384);
        void* volatile block = nullptr;
        // The blocks are never freed, so the heap stays full until the child exits.
        do {
            block = std::malloc(4096);
        } while (block != nullptr);
        std::free(reserve);
        int result = 1;
        try {
            attributes.serialize();
        } catch (const tesk::_rt::TeskStdException& e) {
            const bool wrapsBadAlloc = dynamic_cast<const std::bad_alloc*>(e.getWrapped());
            result = e.getWhere() == kWhere && e.getLine() == 1859 && wrapsBadAlloc &&
                             ready == State(attributes)
                         ? 0
                         : 2;
        } catch (...) {
            result = 4;
        }
        ::_exit(result);
    }
    int status = 0;
    // Waits at most 60 seconds for the child to exit.
    ASSERT_TRUE(tesk_test::collectWithin(child, std::chrono::seconds(60), status))
        << "the child ran on";
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "cannot limit the child's address space";
    }
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: no failure, 2: wrong exception or state, 4: other";
#endif
}

}  // namespace
