/*
 * Checks how TeskFile reports failures: the text makeErrorText builds, which exception class and
 * reported line each query or change throws for a given file-system condition, and which change
 * failures return false and print one line instead. Each table row pairs a path and an operation
 * with an expected string, built by thrown() or logged(). outcomeOf turns the actual result into
 * the same one-line form, so the two compare exactly. The fixture's DriveMapping gives each test a
 * fresh C: drive, which is then damaged with POSIX calls: a self-link, chmod, or a read-only
 * tmpfs. The access-denied rows run in a child process through runUnprivileged, and their outcome
 * comes back as that text.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "platform/ErrorNumbers.h"
#include "tests/library/io/TeskFileOutcome.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/Unprivileged.h"

namespace {

using tesk::io::TeskFile;
using tesk_test::narrowText;
using tesk_test::outcomeOf;
using tesk_test::systemText;
using tesk_test::thrown;
using Operation = tesk_test::FileOperation;

// Takes ownership of the raw pointer from TeskFile::create, so every file object a test or
// operation makes is deleted when the unique_ptr goes away.
std::unique_ptr<TeskFile> fileOf(const std::wstring& path) {
    return std::unique_ptr<TeskFile>(TeskFile::create(path));
}

// Expected stdout for an unclassified change failure: no class, where or line prefix as in
// thrown(), and a trailing CRLF. For example, ("An error occurred in deleting a file.",
// "C:\\full", 145) gives "An error occurred in deleting a file. (C:\full, error=145, <system text
// of 145>).\r\n".
std::string logged(const char* message, const char* path, int number) {
    return std::string(message) + " (" + path + ", error=" + std::to_string(number) + ", " +
           systemText(number) + ").\r\n";
}

// One table row: label names the row in failure output, and expected is the outcomeOf string, or,
// in the unclassified-change test, the printed line.
struct Case {
    const char* label;
    const wchar_t* path;
    Operation operation;
    std::string expected;
};

// Each operation is reduced to a bool so outcomeOf can render it. kLength, kCanonical and
// kReadLink only report a nonzero or nonempty result, so their rows mainly test whether and what
// they throw.
const Operation kExists = [](const TeskFile& f) { return f.exists(false); };
const Operation kExistsNoFollow = [](const TeskFile& f) { return f.exists(true); };
const Operation kIsFile = [](const TeskFile& f) { return f.isFile(false); };
const Operation kIsFileNoFollow = [](const TeskFile& f) { return f.isFile(true); };
const Operation kIsDirectory = [](const TeskFile& f) { return f.isDirectory(false); };
const Operation kIsSymbolicLink = [](const TeskFile& f) { return f.isSymbolicLink(); };
// Both other-kind operations use different member functions with opposite flags. In the
// access-denied table, kOtherKind answers "false" while kOtherKindNoFollow throws.
const Operation kOtherKind = [](const TeskFile& f) { return f.isOtherKindA(false); };
const Operation kOtherKindNoFollow = [](const TeskFile& f) { return f.isOtherKindB(true); };
const Operation kIsEmpty = [](const TeskFile& f) { return f.isEmpty(); };
const Operation kIsHidden = [](const TeskFile& f) { return f.isHidden(); };
const Operation kLength = [](const TeskFile& f) { return f.length() != 0; };
const Operation kCanonical = [](const TeskFile& f) { return !f.getCanonicalPath().empty(); };
const Operation kReadLink = [](const TeskFile& f) { return !f.readSymbolicLink().empty(); };
const Operation kMkdir = [](const TeskFile& f) { return f.mkdir(); };
const Operation kMkdirs = [](const TeskFile& f) { return f.mkdirs(); };
const Operation kRemove = [](const TeskFile& f) { return f.remove(); };

// The destination file is created fresh on every call and freed as soon as renameTo returns. The
// captured pointer is a string literal, so it outlives the closure.
Operation renameTo(const wchar_t* destination) {
    return [destination](const TeskFile& f) { return f.renameTo(*fileOf(destination)); };
}

// drive_ is built before and destroyed after each test, so no test sees another's entries or mode
// changes.
class TeskFileErrorTest : public ::testing::Test {
  protected:
    tesk_test::DriveMapping drive_;
};

TEST_F(TeskFileErrorTest, MakeErrorTextCompletesTheMessage) {
    struct TextCase {
        std::wstring path;
        int number;
        const wchar_t* opening;  // the system's text and ")." follow
    };
    // The rows cover a normal path, an empty path (the path part and its comma vanish), a negative
    // number printed as is, and a NUL inside the path, where the message text stops at the NUL.
    const TextCase cases[] = {
        {L"C:\\dir\\x.txt", 2, L"Msg. (C:\\dir\\x.txt, error=2, "},
        {L"", 5, L"Msg. (error=5, "},
        {L"C:\\x", -7, L"Msg. (C:\\x, error=-7, "},
        {std::wstring(L"C:\\a") + L'\0' + L"b", 145, L"Msg. (C:\\a, error=145, "},
        // Stored but cut to nothing: the comma of the path stays.
        {std::wstring(1, L'\0') + L"b", 3, L"Msg. (, error=3, "},
    };
    for (const TextCase& c : cases) {
        // systemText reads the Windows category, so the error must be made with windowsError for
        // the expected and actual system texts to match.
        const boost::system::error_code error = platform::windowsError(c.number);
        const std::wstring text = fileOf(c.path)->makeErrorText(L"Msg.", error);
        EXPECT_EQ(narrowText(text), narrowText(c.opening) + systemText(c.number) + ").")
            << c.number;
    }
}

// For both a missing entry (2) and a missing parent (3), readSymbolicLink throws TeskStdException
// with the same message and reported line.
TEST_F(TeskFileErrorTest, SymbolicLinkErrorsAreAlwaysStandard) {
    drive_.makeFile(L"C:\\file.txt", "x");
    const char* message = "A standard error occurred in reading a symbolic link name.";
    const Case cases[] = {
        {"missing", L"C:\\missing", kReadLink,
         thrown("TeskStdException", 794, message, "C:\\missing", 2)},
        {"missing parent", L"C:\\missing\\x", kReadLink,
         thrown("TeskStdException", 794, message, "C:\\missing\\x", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcomeOf(c.path, c.operation), c.expected) << c.label;
    }
    // Whatever number a plain file gives, it is reported as standard on line 794.
    const std::string plain = outcomeOf(L"C:\\file.txt", kReadLink);
    // rfind(prefix, 0) == 0 is a starts-with test. It leaves the number and system text for a
    // plain file unchecked.
    EXPECT_EQ(plain.rfind("TeskStdException tesk::io::TeskFile 794 " + std::string(message) +
                              " (C:\\file.txt, error=",
                          0),
              0u)
        << plain;
}

// On a self-link, the following queries throw plain TeskException with 1921, and exists does so
// even without following. The no-follow queries answer without error: isFile false, isSymbolicLink
// true, other kind false. getCanonicalPath returns a nonempty path.
TEST_F(TeskFileErrorTest, UnclassifiedQueryFailuresThrowTheBaseClass) {
    // A link to itself cannot be resolved (1921), yet is seen as a link without following.
    ASSERT_EQ(::symlink("loop", drive_.nativePath(L"C:\\loop").c_str()), 0);
    const int number = 1921;
    const Case cases[] = {
        {"exists", L"C:\\loop", kExists,
         thrown("TeskException", 1506, "An error occurred in reading existence of a file.",
                "C:\\loop", number)},
        {"exists no follow", L"C:\\loop", kExistsNoFollow,
         thrown("TeskException", 1506, "An error occurred in reading existence of a file.",
                "C:\\loop", number)},
        {"isFile", L"C:\\loop", kIsFile,
         thrown("TeskException", 1942, "An error occurred in reading if the path is a file.",
                "C:\\loop", number)},
        {"isFile no follow", L"C:\\loop", kIsFileNoFollow, "false"},
        {"isDirectory", L"C:\\loop", kIsDirectory,
         thrown("TeskException", 1994, "An error occurred in reading if the path is a directory.",
                "C:\\loop", number)},
        {"isEmpty", L"C:\\loop", kIsEmpty,
         thrown("TeskException", 990, "An error occurred in reading if the path is empty.",
                "C:\\loop", number)},
        // length asks checkIsFile after its own failure, and that one throws first.
        {"length", L"C:\\loop", kLength,
         thrown("TeskException", 1942, "An error occurred in reading if the path is a file.",
                "C:\\loop", number)},
        {"isSymbolicLink", L"C:\\loop", kIsSymbolicLink, "true"},
        {"other kind", L"C:\\loop", kOtherKindNoFollow, "false"},
        {"canonical", L"C:\\loop", kCanonical, "true"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcomeOf(c.path, c.operation), c.expected) << c.label;
    }
}

// C:\locked gets mode 0, so nothing inside can be looked up. C:\shut gets 0555, so its entries can
// be read but not created, renamed or removed. isSymbolicLink and the no-follow other-kind query
// share one message and reported line.
TEST_F(TeskFileErrorTest, AccessDeniedThrowsSecurityExceptions) {
    drive_.makeFile(L"C:\\locked\\f.txt", "x");
    ASSERT_EQ(::chmod(drive_.nativePath(L"C:\\locked").c_str(), 0), 0);
    drive_.makeFile(L"C:\\shut\\g.txt", "x");
    ASSERT_EQ(::chmod(drive_.nativePath(L"C:\\shut").c_str(), 0555), 0);
    const char* lockedFile = "C:\\locked\\f.txt";
    const Case cases[] = {
        {"exists", L"C:\\locked\\f.txt", kExists,
         thrown("TeskSecurityException", 1483,
                "A security error occurred in reading existence of a file.", lockedFile, 5)},
        {"exists no follow", L"C:\\locked\\f.txt", kExistsNoFollow,
         thrown("TeskSecurityException", 1483,
                "A security error occurred in reading existence of a file.", lockedFile, 5)},
        {"isFile", L"C:\\locked\\f.txt", kIsFile,
         thrown("TeskSecurityException", 1919,
                "A security error occurred in reading if the path is a file.", lockedFile, 5)},
        {"isDirectory", L"C:\\locked\\f.txt", kIsDirectory,
         thrown("TeskSecurityException", 1971,
                "A security error occurred in reading if the path is a directory.", lockedFile, 5)},
        {"isSymbolicLink", L"C:\\locked\\f.txt", kIsSymbolicLink,
         thrown("TeskSecurityException", 2023,
                "A security error occurred in reading if the path is a symbolic link.", lockedFile,
                5)},
        {"other kind no follow", L"C:\\locked\\f.txt", kOtherKindNoFollow,
         thrown("TeskSecurityException", 2023,
                "A security error occurred in reading if the path is a symbolic link.", lockedFile,
                5)},
        {"other kind", L"C:\\locked\\f.txt", kOtherKind, "false"},
        {"isEmpty", L"C:\\locked", kIsEmpty,
         thrown("TeskSecurityException", 967,
                "A security error occurred in reading if the path is empty.", "C:\\locked", 5)},
        {"length", L"C:\\locked\\f.txt", kLength,
         thrown("TeskSecurityException", 1919,
                "A security error occurred in reading if the path is a file.", lockedFile, 5)},
        {"readSymbolicLink", L"C:\\locked\\f.txt", kReadLink,
         thrown("TeskSecurityException", 780,
                "A security error occurred in reading a symbolic link name.", lockedFile, 5)},
        {"canonical", L"C:\\locked\\f.txt", kCanonical,
         thrown("TeskSecurityException", 733,
                "A security error occurred in making a canonical path of a file.", lockedFile, 5)},
        // Attributes that cannot be read have every bit set; nothing is thrown.
        {"isHidden", L"C:\\locked\\f.txt", kIsHidden, "true"},
        {"mkdir", L"C:\\shut\\new", kMkdir,
         thrown("TeskSecurityException", 1064, "A security error occurred in making a directory.",
                "C:\\shut\\new", 5)},
        {"mkdirs", L"C:\\shut\\a\\b", kMkdirs,
         thrown("TeskSecurityException", 1118, "A security error occurred in making a directories.",
                "C:\\shut\\a\\b", 5)},
        {"renameTo", L"C:\\shut\\g.txt", renameTo(L"C:\\shut\\h.txt"),
         thrown("TeskSecurityException", 1294, "A security error occurred in renaming a file.",
                "C:\\shut\\g.txt", 5)},
        {"remove", L"C:\\shut\\g.txt", kRemove,
         thrown("TeskSecurityException", 1343, "A security error occurred in deleting a file.",
                "C:\\shut\\g.txt", 5)},
    };
    for (const Case& c : cases) {
        std::string outcome;
        // Mode bits do not stop a privileged process, so each case runs in a child through
        // runUnprivileged and hands back its outcome in out. A nonzero status means the child did
        // not finish the lambda.
        const int status = tesk_test::runUnprivileged(
            [&c](std::string& out) {
                out = outcomeOf(c.path, c.operation);
                return 0;
            },
            outcome);
        ASSERT_EQ(status, 0) << c.label;
        EXPECT_EQ(outcome, c.expected) << c.label;
    }
    // The refused rename and remove must have left g.txt in place with its content.
    EXPECT_EQ(tesk_test::DriveMapping::readFile(drive_.nativePath(L"C:\\shut\\g.txt")), "x");
}

TEST_F(TeskFileErrorTest, WriteProtectedChangesThrowStandardExceptions) {
    // The mount lies under the drive root as "ro", which makes it C:\ro. The test is skipped, not
    // failed, when mounting or remounting cannot be done.
    tesk_test::TmpfsMount mount(drive_.root() + "/ro", 64);
    if (!mount.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs: " << mount.failure();
    }
    // The file is written before the remount, because nothing can be created once the tmpfs is
    // read-only.
    drive_.makeFile(L"C:\\ro\\f.txt", "x");
    if (!mount.remountReadOnly()) {
        GTEST_SKIP() << "cannot make the tmpfs read-only: " << mount.failure();
    }
    // Each change on the read-only mount throws TeskStdException with number 19.
    const Case cases[] = {
        {"mkdir", L"C:\\ro\\new", kMkdir,
         thrown("TeskStdException", 1088, "A standard error occurred in making a directory.",
                "C:\\ro\\new", 19)},
        {"mkdirs", L"C:\\ro\\a\\b", kMkdirs,
         thrown("TeskStdException", 1142, "A standard error occurred in making a directories.",
                "C:\\ro\\a\\b", 19)},
        {"renameTo", L"C:\\ro\\f.txt", renameTo(L"C:\\ro\\g.txt"),
         thrown("TeskStdException", 1318, "A standard error occurred in renaming a file.",
                "C:\\ro\\f.txt", 19)},
        {"remove", L"C:\\ro\\f.txt", kRemove,
         thrown("TeskStdException", 1367, "A standard error occurred in deleting a file.",
                "C:\\ro\\f.txt", 19)},
        // The queries have nothing to write: they still answer.
        {"exists", L"C:\\ro\\f.txt", kExists, "true"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcomeOf(c.path, c.operation), c.expected) << c.label;
    }
}

// These failures throw nothing: the operation returns false and prints exactly one line matching
// logged(). The last two checks confirm the folder's entry and the file were left untouched.
TEST_F(TeskFileErrorTest, UnclassifiedChangeFailuresPrintOneLine) {
    drive_.makeFile(L"C:\\file.txt", "x");
    drive_.makeFile(L"C:\\full\\entry.txt", "x");
    const Case cases[] = {
        {"remove non-empty folder", L"C:\\full", kRemove,
         logged("An error occurred in deleting a file.", "C:\\full", 145)},
        {"mkdir over a file", L"C:\\file.txt", kMkdir,
         logged("An error occurred in making a directory.", "C:\\file.txt", 183)},
        {"mkdir under a missing parent", L"C:\\missing\\x", kMkdir,
         logged("An error occurred in making a directory.", "C:\\missing\\x", 3)},
        {"mkdirs over a file", L"C:\\file.txt", kMkdirs,
         logged("An error occurred in making a directories.", "C:\\file.txt", 183)},
        {"rename a missing source", L"C:\\missing.txt", renameTo(L"C:\\other.txt"),
         logged("An error occurred in renaming a file.", "C:\\missing.txt", 2)},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        const std::string outcome = outcomeOf(c.path, c.operation);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(outcome, "false") << c.label;
        EXPECT_EQ(printed, c.expected) << c.label;
    }
    EXPECT_TRUE(fileOf(L"C:\\full\\entry.txt")->exists(false));
    EXPECT_TRUE(fileOf(L"C:\\file.txt")->isFile(false));
}

// boost refuses an empty path itself, with its own 22 (a standard number here) and its own
// text, which is no Windows number to translate.
TEST_F(TeskFileErrorTest, MkdirsOfAnEmptyPathThrowsTheStandardClass) {
    ::testing::internal::CaptureStdout();
    // The throw reports the error without a path part and without printing anything.
    const std::string outcome = outcomeOf(L"", kMkdirs);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome,
              "TeskStdException tesk::io::TeskFile 1142 A standard error occurred in making a "
              "directories. (error=22, " +
                  boost::system::generic_category().message(22) + ").");
    EXPECT_EQ(printed, "");
}

// The path has 10 + 11 × 201 = 2221 wide characters, built from eleven 200-letter components 'a'
// to 'k'. The failure text is too long, so only the bare format string and CRLF are printed, while
// mkdir still returns false.
TEST_F(TeskFileErrorTest, TooLongFailureTextPrintsTheBareFormat) {
    std::wstring path = L"C:\\missing";
    for (int i = 0; i < 11; ++i) {
        path += L"\\" + std::wstring(200, static_cast<wchar_t>(L'a' + i));
    }
    ::testing::internal::CaptureStdout();
    const std::string outcome = outcomeOf(path, kMkdir);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome, "false");
    EXPECT_EQ(printed, "%ls\r\n");
}

}  // namespace
