/*
 * Tests platform::Stream, a file stream opened by Windows-style paths that the fixture's
 * DriveMapping turns into native paths under a drive root. Each test opens a stream with
 * openDenyWrite or createNew, writes through print, write or vprintWhole, and closes it. It then
 * reads the native file back byte for byte, apart from Stream, to check several behaviours: line
 * feeds growing into CR LF in text mode, UTF-16 units narrowing to one byte, stdio-like open
 * modes, locks against other processes, errno on each refusal, and flush or sync failures on small
 * tmpfs mounts. GoogleTest builds a fresh fixture for every test, so each test gets its own
 * mapping. NonBlockingOpenTest adds an alarm so that an open which blocks ends the binary instead
 * of hanging it.
 */
#include "platform/Stream.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/WideText.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/FileFlag.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/Unprivileged.h"

namespace {

using platform::Stream;
using tesk_test::DriveMapping;

// Builds the expected text for the long cases by concatenation, for example repeat("\r\n", 3)
// gives six bytes; a count of zero or less gives an empty string.
std::string repeat(const std::string& piece, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += piece;
    }
    return result;
}

class StreamTest : public testing::Test {
  protected:
    // Maps a C: path through this fixture's drive; read and write below use DriveMapping's own
    // file helpers on that native path, so expected bytes never pass through Stream itself.
    std::string native(const wchar_t* windowsPath) const { return drive.nativePath(windowsPath); }
    std::string read(const wchar_t* windowsPath) const {
        return DriveMapping::readFile(native(windowsPath));
    }
    void write(const wchar_t* windowsPath, const std::string& bytes) const {
        DriveMapping::writeFile(native(windowsPath), bytes);
    }

    // Every L"C:\\..." path in the StreamTest tests resolves under this mapping.
    DriveMapping drive{'C'};
};

// Units below 256 become that single byte and higher units become '?', a surrogate pair giving
// two. LF becomes CR LF while a lone CR stays, so L"\r\n" is written as CR CR LF.
TEST_F(StreamTest, TextModeWritesOneByteBelow256AndCrLf) {
    const struct {
        std::wstring units;
        std::string bytes;
    } cases[] = {
        {L"plain", "plain"},
        {L"a\nb\n", "a\r\nb\r\n"},
        {L"\n\n", "\r\n\r\n"},
        {L"\r\n", "\r\r\n"},  // an existing CR is kept; only LF grows
        {L"\x00E9\x00FF\x0080", "\xE9\xFF\x80"},
        {L"\x0100\x20AC\xFFFF", "???"},
        {L"\xD83D\xDE00", "??"},
        // More than the converter's stack buffer holds at once.
        {std::wstring(1000, L'\n'), repeat("\r\n", 1000)},
    };
    // Each case reopens the same name with "w", which truncates, so the file holds only that
    // case's output.
    for (const auto& c : cases) {
        Stream* stream = Stream::openDenyWrite(L"C:\\text.log", "w");
        ASSERT_NE(stream, nullptr) << std::strerror(errno);
        EXPECT_TRUE(stream->textMode());
        // print returns the number of wide units formatted, not bytes written: the thousand line
        // feeds return 1000 while 2000 bytes reach the file.
        EXPECT_EQ(stream->print(L"%ls", c.units.c_str()), static_cast<int>(c.units.size()));
        EXPECT_EQ(stream->close(), 0);
        EXPECT_EQ(read(L"C:\\text.log"), c.bytes) << testing::PrintToString(c.units);
    }
}

// A %hs argument is narrow, so its bytes are copied as they are, even above 0x7F. The count of 6
// is '[', three bytes, ']' and the line feed, which still grows to CR LF in the file.
TEST_F(StreamTest, NarrowArgumentsKeepTheirBytesInTextMode) {
    Stream* stream = Stream::openDenyWrite(L"C:\\narrow.log", "a");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->print(L"[%hs]\n", "\xE9\x41\xFF"), 6);
    stream->close();
    EXPECT_EQ(read(L"C:\\narrow.log"), "[\xE9\x41\xFF]\r\n");
}

// In binary mode nothing is inserted, and print stores each wide unit as two bytes, low byte
// first: '\n' becomes 0A 00 and U+0141 becomes 41 01, for a return of 2 units.
TEST_F(StreamTest, BinaryModeWritesUnchanged) {
    Stream* stream = Stream::openDenyWrite(L"C:\\data.bin", "wb+");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->textMode());
    EXPECT_EQ(stream->write("a\nb\0", 4), 4u);
    EXPECT_EQ(stream->print(L"\n\x0141"), 2);
    stream->close();
    EXPECT_EQ(read(L"C:\\data.bin"), std::string("a\nb\0\n\0\x41\x01", 8));
}

// Raw write follows the same line feed rule as print in text mode, even after an embedded NUL and
// across 5000 line feeds. It returns the byte count it was given, not the count written, so
// {"x\0\ny"} returns 4 for 5 bytes on disk.
TEST_F(StreamTest, RawWritesFollowTheModesLineFeedRule) {
    const struct {
        const char* mode;
        std::string bytes;
        std::string written;
    } cases[] = {
        {"w", "a\nb\n", "a\r\nb\r\n"},
        {"w", "\n\n", "\r\n\r\n"},
        {"w", "\r\n", "\r\r\n"},
        {"w", std::string("x\0\ny", 4), std::string("x\0\r\ny", 5)},
        {"w", repeat("\n", 5000), repeat("\r\n", 5000)},  // beyond stdio's buffer
        {"wb", "a\nb\r\n", "a\nb\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " in mode " + c.mode);
        Stream* stream = Stream::openDenyWrite(L"C:\\raw.log", c.mode);
        ASSERT_NE(stream, nullptr) << std::strerror(errno);
        EXPECT_EQ(stream->write(c.bytes.data(), c.bytes.size()), c.bytes.size());
        EXPECT_EQ(stream->close(), 0);
        EXPECT_EQ(read(L"C:\\raw.log"), c.written);
    }
}

// An unrecognised conversion such as %q makes the whole print report -1.
TEST_F(StreamTest, PrintFailsOnAnUnknownConversion) {
    Stream* stream = Stream::openDenyWrite(L"C:\\bad.log", "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->print(L"x%qy"), -1);
    stream->close();
}

// The table compares each mode with stdio: w and w+ truncate, a and a+ append, and r+ overwrites
// in place from offset 0 ("abcdef" becomes "XYcdef"). Modes that need an existing file fail with
// ENOENT when it is absent.
TEST_F(StreamTest, ModesOpenTruncateAppendAndUpdateLikeStdio) {
    const struct {
        const char* mode;
        const char* before;  // null: the file does not exist
        const char* text;
        const char* after;  // null: the open fails with ENOENT
    } cases[] = {
        {"w", "old contents", "new", "new"}, {"w+", "old contents", "new", "new"},
        {"w", nullptr, "new", "new"},        {"a", "old", "+new", "old+new"},
        {"a+", "old", "+new", "old+new"},    {"a", nullptr, "new", "new"},
        {"r+", "abcdef", "XY", "XYcdef"},    {"r+", nullptr, "XY", nullptr},
        {"r", nullptr, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " on " + (c.before ? c.before : "(missing)"));
        ::unlink(native(L"C:\\modes").c_str());
        if (c.before) {
            write(L"C:\\modes", c.before);
        }
        // Cleared so the ENOENT check sees only this open's error.
        errno = 0;
        Stream* stream = Stream::openDenyWrite(L"C:\\modes", c.mode);
        if (!c.after) {
            EXPECT_EQ(stream, nullptr);
            EXPECT_EQ(errno, ENOENT);
            continue;
        }
        ASSERT_NE(stream, nullptr) << std::strerror(errno);
        EXPECT_EQ(stream->write(c.text, std::strlen(c.text)), std::strlen(c.text));
        EXPECT_EQ(stream->close(), 0);
        EXPECT_EQ(read(L"C:\\modes"), c.after);
    }
}

// After reading 2 of 3 bytes the stream is not at end. seekEnd returns 0 on success, so the write
// lands after "abc"; a following read returns 0 bytes and sets atEnd. "rb+" is binary, so no CR is
// added.
TEST_F(StreamTest, SeekEndThenReadAndEndOfFile) {
    write(L"C:\\seek", "abc");
    Stream* stream = Stream::openDenyWrite(L"C:\\seek", "rb+");
    ASSERT_NE(stream, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(stream->read(buffer, 2), 2u);
    EXPECT_FALSE(stream->atEnd());
    EXPECT_EQ(stream->seekEnd(), 0);
    EXPECT_EQ(stream->write("d", 1), 1u);
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(stream->atEnd());
    stream->close();
    EXPECT_EQ(read(L"C:\\seek"), "abcd");
}

// A directory is refused with EISDIR in every mode, including "w", and it is still a directory
// afterwards.
TEST_F(StreamTest, RefusesADirectoryAndUnmappedPaths) {
    ASSERT_EQ(::mkdir(native(L"C:\\folder").c_str(), 0755), 0);
    for (const char* mode : {"r", "r+", "a", "w"}) {
        errno = 0;
        EXPECT_EQ(Stream::openDenyWrite(L"C:\\folder", mode), nullptr) << mode;
        EXPECT_EQ(errno, EISDIR) << mode;
    }
    struct stat info;
    ASSERT_EQ(::stat(native(L"C:\\folder").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // With TESK_DRIVE_Q set to null through the guard, Q: has no mapping, and it is refused with
    // ENOENT like the UNC path; an unknown mode letter gives EINVAL.
    tesk_test::EnvironmentGuard environment;
    environment.set("TESK_DRIVE_Q", nullptr);
    for (const wchar_t* path : {L"Q:\\unmapped.log", L"\\\\server\\share\\x.log"}) {
        errno = 0;
        EXPECT_EQ(Stream::openDenyWrite(path, "a"), nullptr);
        EXPECT_EQ(errno, ENOENT);
    }
    errno = 0;
    EXPECT_EQ(Stream::openDenyWrite(L"C:\\x", "q"), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// A reader's lock held elsewhere still lets read-only modes ("r", "rb") open but refuses every
// mode that writes. A writer's lock refuses every mode. Each refusal sets EWOULDBLOCK.
TEST_F(StreamTest, AnotherProcessesLockDecidesWhoMayOpen) {
    const struct {
        bool holderWrites;  // the other process holds the lock of a writer (or a reader's)
        const char* mode;
        bool opens;
    } cases[] = {
        {false, "r", true},  {false, "rb", true}, {false, "r+", false}, {false, "a", false},
        {false, "w", false}, {true, "r", false},  {true, "a+", false},  {true, "w+", false},
    };
    const std::string contents = "kept as it was";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.holderWrites ? "writer" : "reader") + " holds; open " + c.mode);
        write(L"C:\\shared.log", contents);
        {
            // The holder takes the lock from another process, as a writer when holderWrites is
            // set; its scope ends before the reopen below.
            tesk_test::LockHolder holder(native(L"C:\\shared.log"), c.holderWrites);
            ASSERT_TRUE(holder.holding());
            errno = 0;
            Stream* stream = Stream::openDenyWrite(L"C:\\shared.log", c.mode);
            if (c.opens) {
                ASSERT_NE(stream, nullptr) << std::strerror(errno);
                stream->close();
            } else {
                EXPECT_EQ(stream, nullptr);
                EXPECT_EQ(errno, EWOULDBLOCK);
            }
            // A refused "w" must not have truncated the file.
            EXPECT_EQ(read(L"C:\\shared.log"), contents);
        }
        // The lock ends with the other process.
        Stream* stream = Stream::openDenyWrite(L"C:\\shared.log", c.mode);
        // Once the holder is gone, the very mode that was refused opens.
        ASSERT_NE(stream, nullptr) << std::strerror(errno);
        stream->close();
    }
}

// An open writer keeps another process from taking even a reader's lock; once the writer closes,
// that lock is granted.
TEST_F(StreamTest, AnOpenWriterKeepsOtherOpenersOut) {
    Stream* writer = Stream::openDenyWrite(L"C:\\busy.log", "a");
    ASSERT_NE(writer, nullptr);
    {
        // Reaped before the writer closes: a forked child shares the writer's open file.
        tesk_test::LockHolder reader(native(L"C:\\busy.log"), false);
        EXPECT_FALSE(reader.holding());
    }
    writer->close();
    tesk_test::LockHolder laterReader(native(L"C:\\busy.log"), false);
    EXPECT_TRUE(laterReader.holding());
}

// The file's bits are cleared and the open runs unprivileged, since a privileged process would not
// be stopped by mode 0. The child's errno must come back as EACCES, so openDenyWrite leaves the
// open's error in place.
TEST_F(StreamTest, AccessDeniedKeepsErrno) {
    write(L"C:\\private.log", "secret");
    ASSERT_EQ(::chmod(native(L"C:\\private.log").c_str(), 0), 0);
    const int childErrno = tesk_test::runUnprivileged([] {
        errno = 0;
        Stream* stream = Stream::openDenyWrite(L"C:\\private.log", "r");
        return stream ? 0 : errno;
    });
    EXPECT_EQ(childErrno, EACCES);
}

// createNew masks the requested bits with the umask: 0777 with umask 022 gives 0755, and 0600 with
// 077 stays 0600. permissions() reports the open file's actual bits.
TEST_F(StreamTest, CreateNewMakesAFileWithTheBitsAskedFor) {
    const struct {
        unsigned permissions;
        mode_t umaskBits;
        unsigned expected;
    } cases[] = {
        {0640, 022, 0640},
        {0777, 022, 0755},
        {0666, 0, 0666},
        {0600, 077, 0600},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case takes a fresh name, because createNew refuses an existing one.
        const std::wstring path = L"C:\\new" + std::to_wstring(index++);
        // The umask is set only around createNew and restored before any ASSERT, since a failing
        // ASSERT returns from the test and would leave it changed for later tests.
        const mode_t previous = ::umask(c.umaskBits);
        Stream* stream = Stream::createNew(path, "wb", c.permissions);
        ::umask(previous);
        ASSERT_NE(stream, nullptr) << std::strerror(errno);
        EXPECT_EQ(stream->permissions(), c.expected);
        EXPECT_EQ(stream->write("x\n", 2), 2u);
        EXPECT_EQ(stream->sync(), 0);
        EXPECT_EQ(stream->close(), 0);
        EXPECT_EQ(DriveMapping::readFile(drive.nativePath(path)), "x\n");
    }
}

// An existing file, a link to an existing file and a dangling link are all refused with EEXIST.
// Neither target is touched, and the dangling link's target is not created.
TEST_F(StreamTest, CreateNewRefusesAnExistingNameAndNeverFollowsALink) {
    write(L"C:\\existing", "old");
    write(L"C:\\target", "target");
    ASSERT_EQ(::symlink(native(L"C:\\target").c_str(), native(L"C:\\link").c_str()), 0);
    ASSERT_EQ(::symlink(native(L"C:\\nowhere").c_str(), native(L"C:\\dangling").c_str()), 0);
    for (const wchar_t* name : {L"C:\\existing", L"C:\\link", L"C:\\dangling"}) {
        errno = 0;
        EXPECT_EQ(Stream::createNew(name, "wb", 0644), nullptr);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(read(L"C:\\existing"), "old");
    EXPECT_EQ(read(L"C:\\target"), "target");
    EXPECT_NE(::access(native(L"C:\\nowhere").c_str(), F_OK), 0);
}

// A file made by createNew carries a writer's lock, so another process cannot take a reader's lock
// while it is open.
TEST_F(StreamTest, CreateNewLocksLikeAWriter) {
    Stream* stream = Stream::createNew(L"C:\\locked", "wb+", 0644);
    ASSERT_NE(stream, nullptr);
    tesk_test::LockHolder reader(native(L"C:\\locked"), false);
    EXPECT_FALSE(reader.holding());
    stream->close();
}

// /dev/full reached through a link accepts the open, but its writes fail. print only buffers, so
// its return is not checked; sync flushes and returns -1 with ENOSPC.
TEST_F(StreamTest, SyncReportsAFullDevice) {
    ASSERT_EQ(::symlink("/dev/full", native(L"C:\\full").c_str()), 0);
    Stream* stream = Stream::openDenyWrite(L"C:\\full", "a");
    ASSERT_NE(stream, nullptr) << std::strerror(errno);
    stream->print(L"lost\n");
    errno = 0;
    EXPECT_EQ(stream->sync(), -1);
    EXPECT_EQ(errno, ENOSPC);
    stream->close();
}

// Skipped when no tmpfs can be mounted. With the file system filled, the 8 bytes fit in the
// stream's buffer, so write succeeds and the failure shows only when sync flushes.
TEST_F(StreamTest, SyncReportsAFullFileSystem) {
    tesk_test::TmpfsMount mount(native(L"C:\\small"), 64);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.failure();
    }
    ASSERT_TRUE(tesk_test::fillUp(native(L"C:\\small\\filler")));

    Stream* stream = Stream::createNew(L"C:\\small\\copy", "wb", 0644);
    ASSERT_NE(stream, nullptr) << std::strerror(errno);
    EXPECT_EQ(stream->write("buffered", 8), 8u);
    errno = 0;
    EXPECT_EQ(stream->sync(), -1);
    EXPECT_EQ(errno, ENOSPC);
    stream->close();
}

// The 256 KiB write comes up short on the full mount. Even after space is freed and "tail" is
// written, sync returns -1 with EIO, reporting the bytes that earlier write dropped.
TEST_F(StreamTest, SyncReportsBytesLostToAnEarlierFailedWrite) {
    tesk_test::TmpfsMount mount(native(L"C:\\small"), 64);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.failure();
    }
    const std::string filler = native(L"C:\\small\\filler");
    ASSERT_TRUE(tesk_test::fillUp(filler));

    Stream* stream = Stream::createNew(L"C:\\small\\copy", "wb", 0644);
    ASSERT_NE(stream, nullptr) << std::strerror(errno);
    const std::string bytes(256 * 1024, 'b');
    EXPECT_LT(stream->write(bytes.data(), bytes.size()), bytes.size());
    // With room again, the rest flushes and syncs fine; what the failed write dropped is gone.
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    EXPECT_EQ(stream->write("tail", 4), 4u);
    errno = 0;
    EXPECT_EQ(stream->sync(), -1);
    EXPECT_EQ(errno, EIO);
    stream->close();
}

// vprintWhole takes a va_list, so this variadic wrapper starts and ends the list around one call.
int printWhole(Stream& stream, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = stream.vprintWhole(format, args);
    va_end(args);
    return result;
}

// "longer than five bytes" plus CR LF is 24 bytes, against room for five. vprintWhole returns -1
// and the file keeps exactly the earlier text, so any part that reached the file was cut back.
TEST_F(StreamTest, TextThatCannotBeWrittenWholeLeavesNoPartOfIt) {
    tesk_test::TmpfsMount mount(native(L"C:\\small"), 64);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.failure();
    }
    // The file's page has room for five more bytes, and the file system has no other page.
    const std::string earlier(4096 - 5, 'e');
    write(L"C:\\small\\log", earlier);
    const std::string filler = native(L"C:\\small\\filler");
    ASSERT_TRUE(tesk_test::fillUp(filler));
    Stream* stream = Stream::openDenyWrite(L"C:\\small\\log", "a");
    ASSERT_NE(stream, nullptr) << std::strerror(errno);

    // Returns -1 and leaves the file exactly as it was: any part of the line that reached the file
    // is cut back out.
    EXPECT_EQ(printWhole(*stream, L"%ls\n", L"longer than five bytes"), -1);
    EXPECT_EQ(read(L"C:\\small\\log"), earlier);
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    // What a format that fails halfway has made is not left for a later flush.
    EXPECT_EQ(printWhole(*stream, L"half %q\n"), -1);
    // Returns 6 units, and the read before close shows that vprintWhole has already pushed
    // "whole\r\n" to the file.
    EXPECT_EQ(printWhole(*stream, L"whole\n"), 6);
    // In the file before the stream is closed.
    EXPECT_EQ(read(L"C:\\small\\log"), earlier + "whole\r\n");
    stream->close();
    EXPECT_EQ(read(L"C:\\small\\log"), earlier + "whole\r\n");
}

// A part that cannot be cut back out (the file only lets bytes be added) stays the file's
// last text: no later text is put after it.
TEST_F(StreamTest, TextAfterAPartThatCouldNotBeCutBackIsRefused) {
    // Setting the append-only flag through FileFlag needs root, so the test skips when it cannot.
    tesk_test::TmpfsMount mount(native(L"C:\\small"), 64);
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.failure();
    }
    const std::string earlier(4096 - 5, 'e');
    write(L"C:\\small\\log", earlier);
    const tesk_test::FileFlag appendOnly(native(L"C:\\small\\log"), FS_APPEND_FL);
    if (!appendOnly.set()) {
        GTEST_SKIP() << "needs root: a file that only lets bytes be added";
    }
    const std::string filler = native(L"C:\\small\\filler");
    ASSERT_TRUE(tesk_test::fillUp(filler));
    Stream* stream = Stream::openDenyWrite(L"C:\\small\\log", "a");
    ASSERT_NE(stream, nullptr) << std::strerror(errno);

    // With five bytes of room, "longe" lands and the append-only flag keeps it from being cut
    // back.
    EXPECT_EQ(printWhole(*stream, L"%ls\n", L"longer than five bytes"), -1);
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    // Refused even after space is freed, so the file ends with the earlier text plus "longe" and
    // nothing after it.
    EXPECT_EQ(printWhole(*stream, L"whole\n"), -1);
    stream->close();
    EXPECT_TRUE(read(L"C:\\small\\log") == earlier + "longe") << "text followed the part left";
}

// standardOutput returns the same object on every call, and both standard streams are in text
// mode. wprintf counts 8 units: a, LF, U+00E9, U+0100, '|', '-', '3', LF. U+00E9 is written as
// byte E9, U+0100 as '?', and each LF as CR LF.
TEST(StandardStreamTest, PrintsTextBytesAndSurvivesClose) {
    Stream* out = Stream::standardOutput();
    EXPECT_EQ(out, Stream::standardOutput());
    EXPECT_TRUE(out->textMode());
    EXPECT_TRUE(Stream::standardError()->textMode());

    testing::internal::CaptureStdout();
    const int units = platform::wprintf(L"a\n%ls|%d\n", L"\x00E9\x0100", -3);
    // __fpending is glibc's count of bytes still buffered in a FILE.
    const std::size_t pending = ::__fpending(stdout);  // a standard stream flushes every print
    const std::string captured = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(units, 8);
    EXPECT_EQ(captured, "a\r\n\xE9?|-3\r\n");

    // close on a standard stream returns 0 but leaves the descriptor open, as the fcntl check and
    // the later print to stderr show.
    EXPECT_EQ(out->close(), 0);
    EXPECT_EQ(Stream::standardError()->close(), 0);
    EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1);
    testing::internal::CaptureStderr();
    // With full buffering, a pending count of zero after print shows that print flushed by itself;
    // stderr is made unbuffered again before the capture ends.
    std::setvbuf(stderr, nullptr, _IOFBF, 4096);  // a buffer that only a flush empties
    Stream::standardError()->print(L"still open\n");
    EXPECT_EQ(::__fpending(stderr), 0u);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "still open\r\n");
}

}  // namespace

// Opening a FIFO or a device must come back at once, whoever is (or is not) at the other end:
// a blocked open ends this binary through the alarm.
class NonBlockingOpenTest : public StreamTest {
  protected:
    // Twenty seconds; SIGALRM's default action ends the process. TearDown cancels the alarm so it
    // cannot fire during a later test.
    void SetUp() override { ::alarm(20); }
    void TearDown() override { ::alarm(0); }
};

// With no process at either end, the read-only open of the FIFO still returns, and the stream is
// not a regular file. Each write mode fails with ENXIO, POSIX's error for a non-blocking write
// open of a FIFO that has no reader.
TEST_F(NonBlockingOpenTest, AFifoWithoutAPeerNeverHoldsTheOpen) {
    ASSERT_EQ(::mkfifo(native(L"C:\\fifo").c_str(), 0644), 0);
    Stream* reader = Stream::openDenyWrite(L"C:\\fifo", "rb");
    ASSERT_NE(reader, nullptr) << std::strerror(errno);
    EXPECT_FALSE(reader->isRegularFile());
    reader->close();
    for (const char* mode : {"w", "a", "wb"}) {
        errno = 0;
        EXPECT_EQ(Stream::openDenyWrite(L"C:\\fifo", mode), nullptr) << mode;
        EXPECT_EQ(errno, ENXIO) << mode;
    }
}

// The peer holds the read end open without blocking, so the write opens succeed. For a FIFO and
// for /dev/null, "w" and "w+" open without truncating and still write in text mode.
TEST_F(NonBlockingOpenTest, WriteModesOpenAFifoOrADeviceWithoutTruncating) {
    ASSERT_EQ(::mkfifo(native(L"C:\\fifo").c_str(), 0644), 0);
    const int peer = ::open(native(L"C:\\fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::symlink("/dev/null", native(L"C:\\null").c_str()), 0);
    for (const wchar_t* path : {L"C:\\fifo", L"C:\\null"}) {
        for (const char* mode : {"w", "w+"}) {
            SCOPED_TRACE(std::string(mode) + " " + testing::PrintToString(std::wstring(path)));
            Stream* stream = Stream::openDenyWrite(path, mode);
            ASSERT_NE(stream, nullptr) << std::strerror(errno);
            EXPECT_FALSE(stream->isRegularFile());
            EXPECT_EQ(stream->write("x\n", 2), 2u);
            EXPECT_EQ(stream->close(), 0);
        }
    }
    char bytes[16];
    // Two FIFO opens each wrote "x\r\n", 6 bytes in all; what went to /dev/null is discarded.
    EXPECT_EQ(::read(peer, bytes, sizeof bytes), 6);  // "x\r\n" from each FIFO open
    ::close(peer);
}

// With LinkAtName::refuse, a link at the last path component fails every mode with ELOOP, dangling
// or not. The target stays unchanged and the dangling target is not created.
TEST_F(StreamTest, RefusingALinkAtTheNameFailsTheOpenAndLeavesTheTargetAlone) {
    write(L"C:\\target", "target");
    ASSERT_EQ(::symlink(native(L"C:\\target").c_str(), native(L"C:\\link").c_str()), 0);
    ASSERT_EQ(::symlink(native(L"C:\\nowhere").c_str(), native(L"C:\\dangling").c_str()), 0);
    for (const wchar_t* name : {L"C:\\link", L"C:\\dangling"}) {
        for (const char* mode : {"a", "w", "r"}) {
            errno = 0;
            EXPECT_EQ(Stream::openDenyWrite(name, mode, Stream::LinkAtName::refuse), nullptr);
            EXPECT_EQ(errno, ELOOP);
        }
    }
    EXPECT_EQ(read(L"C:\\target"), "target");
    EXPECT_NE(::access(native(L"C:\\nowhere").c_str(), F_OK), 0);

    // A link further up the path is the folder's business, not the name's.
    ASSERT_EQ(::mkdir(native(L"C:\\real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(native(L"C:\\real").c_str(), native(L"C:\\via").c_str()), 0);
    // A link in a parent folder is followed even under refuse, and "a" creates a regular file
    // inside the real folder.
    Stream* inside = Stream::openDenyWrite(L"C:\\via\\file", "a", Stream::LinkAtName::refuse);
    ASSERT_NE(inside, nullptr) << std::strerror(errno);
    EXPECT_TRUE(inside->isRegularFile());
    inside->close();

    // Without the refuse argument, the link at the name is followed.
    Stream* followed = Stream::openDenyWrite(L"C:\\link", "a");
    ASSERT_NE(followed, nullptr) << std::strerror(errno);
    followed->close();
}

// length gives the open file's current size, 5 here. isNamedBy checks whether a path names this
// open file: a "." component still matches, but a link to it, the old name after a rename, a new
// file at that name, or an unmapped drive do not.
TEST_F(StreamTest, TheOpenFilesLengthAndWhetherAPathStillNamesIt) {
    write(L"C:\\log", "12345");
    Stream* stream = Stream::openDenyWrite(L"C:\\log", "a");
    ASSERT_NE(stream, nullptr) << std::strerror(errno);
    EXPECT_EQ(stream->length(), 5);
    EXPECT_TRUE(stream->isNamedBy(L"C:\\log"));
    EXPECT_TRUE(stream->isNamedBy(L"C:\\.\\log"));

    // A link to the open file is another name, not the file.
    ASSERT_EQ(::symlink(native(L"C:\\log").c_str(), native(L"C:\\link").c_str()), 0);
    EXPECT_FALSE(stream->isNamedBy(L"C:\\link"));
    // Moved away: the old name holds nothing, then another file; the new name holds it.
    ASSERT_EQ(::rename(native(L"C:\\log").c_str(), native(L"C:\\log.1").c_str()), 0);
    EXPECT_FALSE(stream->isNamedBy(L"C:\\log"));
    EXPECT_TRUE(stream->isNamedBy(L"C:\\log.1"));
    write(L"C:\\log", "");
    EXPECT_FALSE(stream->isNamedBy(L"C:\\log"));
    EXPECT_FALSE(stream->isNamedBy(L"Q:\\log"));  // an unmapped drive names nothing

    // Mode "a" is text, so "ab\n" becomes 4 bytes; after flush the length is 5 + 4 = 9.
    EXPECT_EQ(stream->write("ab\n", 3), 3u);
    EXPECT_EQ(stream->flush(), 0);
    EXPECT_EQ(stream->length(), 9);  // the line feed is written as CR LF
    stream->close();
}
