#include "platform/DriveMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/exception.hpp>

#include "tests/support/CurrentDirectoryGuard.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/RealPath.h"
#include "tests/support/TempDir.h"

namespace {

using platform::WinPath;

using tesk_test::CurrentDirectoryGuard;
using tesk_test::EnvironmentGuard;
using tesk_test::realPath;

std::string driveVariable(char letter) {
    return std::string("TESK_DRIVE_") + letter;
}

std::wstring ascii(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Every test starts with no drive variable set, whatever the calling environment holds.
class DriveMapTest : public testing::Test {
  protected:
    DriveMapTest() {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            env_.set(driveVariable(letter), nullptr);
        }
    }

    void map(char letter, const char* directory) { env_.set(driveVariable(letter), directory); }

    EnvironmentGuard env_;
};

TEST_F(DriveMapTest, DesignExampleBothWays) {
    map('C', "/srv/c");
    const WinPath windows(LR"(C:\ProgramData\Varnholt\ZFT Tools\zft.conf)");
    std::string native;
    ASSERT_EQ(platform::toNativePath(windows, native), 0);
    EXPECT_EQ(native, "/srv/c/ProgramData/Varnholt/ZFT Tools/zft.conf");
    EXPECT_EQ(platform::fromNativePath(native).native(), windows.native());
}

struct ToNativeCase {
    const char* driveC;  // nullptr: unset
    const char* driveD;
    const wchar_t* path;
    int result;
    const char* native;  // checked when result is 0
};

const ToNativeCase kToNative[] = {
    // Defaults: C: and Z: are "/", other drives unmapped.
    {nullptr, nullptr, LR"(C:\ProgramData)", 0, "/ProgramData"},
    {nullptr, nullptr, LR"(C:\)", 0, "/"},
    {nullptr, nullptr, LR"(Z:/x/y)", 0, "/x/y"},
    {nullptr, nullptr, LR"(c:\x)", 0, "/x"},
    {nullptr, nullptr, LR"(D:\x)", 3, ""},
    // Set to the empty string, a variable maps no folder: not the default, not "/".
    {"", nullptr, LR"(C:\x)", 3, ""},
    {"", nullptr, LR"(c:\)", 3, ""},
    {nullptr, "", LR"(D:\x)", 3, ""},
    // Mapped drives; separators become '/'.
    {"/srv/c", nullptr, LR"(C:\)", 0, "/srv/c/"},
    {"/srv/c", nullptr, LR"(C:/a\\b\)", 0, "/srv/c/a/b/"},
    // The full path first: "." names go, ".." takes the name before it and stops at the root.
    {"/srv/c", nullptr, LR"(C:\A b\.\..\x)", 0, "/srv/c/x"},
    {"/srv/c", nullptr, LR"(C:\..)", 0, "/srv/c/"},
    {"/srv/c", nullptr, LR"(C:\..\x)", 0, "/srv/c/x"},
    {"/srv/c", nullptr, LR"(C:/../../..\x\..\..\y)", 0, "/srv/c/y"},
    {"/srv/c", nullptr, LR"(C:\a\b\..\.\)", 0, "/srv/c/a/"},
    {"/srv/c", nullptr, LR"(C:\a\.)", 0, "/srv/c/a"},
    {"/srv/c", nullptr, LR"(C:\...\.. \.a)", 0, "/srv/c/.../.. /.a"},  // only "." and ".."
    {nullptr, nullptr, LR"(C:\..\etc)", 0, "/etc"},
    {nullptr, "/mnt/d/", LR"(D:\x\..\..\y)", 0, "/mnt/d/y"},
    {"/srv/c", nullptr, LR"(Z:\x)", 0, "/x"},
    {nullptr, "/mnt/d/", LR"(D:\x\y)", 0, "/mnt/d/x/y"},
    {nullptr, "/mnt/d", LR"(d:/x)", 0, "/mnt/d/x"},
    // Units: escaped bytes go back to raw bytes, everything else is UTF-8.
    {"/srv/c", nullptr, L"C:\\x\\\xDC80\xDCFF", 0, "/srv/c/x/\x80\xFF"},
    {"/srv/c", nullptr, L"C:\\\x00E9\\\xD83D\xDE00", 0, "/srv/c/\xC3\xA9/\xF0\x9F\x98\x80"},
    // Relative paths stay relative.
    {"/srv/c", nullptr, LR"(a\b/c)", 0, "a/b/c"},
    {"/srv/c", nullptr, LR"(..\x)", 0, "../x"},
    {"/srv/c", nullptr, L"a\\\xDCFF", 0, "a/\xFF"},
    // Network-style root names.
    {nullptr, nullptr, LR"(\\server\share\x)", 53, ""},
    {nullptr, nullptr, LR"(//server/share)", 53, ""},
    {nullptr, nullptr, LR"(\/server\share)", 53, ""},
    {nullptr, nullptr, LR"(\\server)", 53, ""},
    {nullptr, nullptr, LR"(\\?\C:\x)", 53, ""},
    {nullptr, nullptr, LR"(\\.\C:\x)", 53, ""},
    {nullptr, nullptr, LR"(\\a)", 53, ""},
    // Root names that are no drive, and units no name can hold.
    {nullptr, nullptr, LR"(prn:)", 123, ""},
    {nullptr, nullptr, LR"(1:\x)", 123, ""},
    {nullptr, nullptr, LR"(ab:\x)", 123, ""},
    {nullptr, nullptr, LR"(:x)", 123, ""},
    {nullptr, nullptr, L"C:\\a\xD800", 123, ""},
    {nullptr, nullptr, L"C:\\a\xDC7F", 123, ""},
    {nullptr, nullptr, L"a\\\xDBFF", 123, ""},
};

TEST_F(DriveMapTest, ToNativePath) {
    for (const ToNativeCase& c : kToNative) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)) + " C=" +
                     (c.driveC ? c.driveC : "(unset)") + " D=" + (c.driveD ? c.driveD : "(unset)"));
        map('C', c.driveC);
        map('D', c.driveD);
        std::string native = "untouched";
        EXPECT_EQ(platform::toNativePath(WinPath(c.path), native), c.result);
        if (c.result == 0) {
            EXPECT_EQ(native, c.native);
        }
    }
}

// All of a literal's units, NULs included.
template <std::size_t N>
std::wstring whole(const wchar_t (&text)[N]) {
    return std::wstring(text, N - 1);
}

// Windows reads a path up to its first NUL. Linux would too, but only after the full-path
// step had kept "..<NUL>" as a name.
TEST_F(DriveMapTest, ReadsUpToTheFirstNul) {
    map('C', "/srv/c");
    const struct {
        std::wstring path;
        const char* native;
    } cases[] = {
        {whole(L"C:\\..\0\\x"), "/srv/c/"},
        {whole(L"C:\\a\0\\..\\..\\x"), "/srv/c/a"},
        {whole(L"a\0\\..\\.."), "a"},
        {whole(L"\0C:\\x"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        std::string native;
        ASSERT_EQ(platform::toNativePath(WinPath(c.path), native), 0);
        EXPECT_EQ(native, c.native);
    }
}

TEST_F(DriveMapTest, OnlyTheUpperCaseVariableNamesADrive) {
    env_.set("TESK_DRIVE_d", "/lower");
    std::string native;
    EXPECT_EQ(platform::toNativePath(WinPath(LR"(d:\x)"), native), 3);
    map('D', "/upper");
    ASSERT_EQ(platform::toNativePath(WinPath(LR"(d:\x)"), native), 0);
    EXPECT_EQ(native, "/upper/x");
}

// A temporary drive C: with the current directory at C:\work.
class DriveMapCwdTest : public DriveMapTest {
  protected:
    void SetUp() override {
        root_ = realPath(dir_.path());
        ASSERT_EQ(::mkdir((root_ + "/work").c_str(), 0755), 0);
        map('C', root_.c_str());
        ASSERT_EQ(::chdir((root_ + "/work").c_str()), 0);
    }

    tesk_test::TempDir dir_;
    std::string root_;
    CurrentDirectoryGuard cwd_;
};

TEST_F(DriveMapCwdTest, ReadsTheWorkingDirectoryAsAWindowsPath) {
    EXPECT_EQ(platform::currentDirectory().native(), LR"(C:\work)");
}

TEST_F(DriveMapCwdTest, PathsMissingRootNameOrRootDirectoryFollowIt) {
    const std::string d = root_ + "/d";
    map('D', d.c_str());
    const struct {
        const wchar_t* path;
        std::string native;
    } cases[] = {
        {LR"(\x\y)", root_ + "/x/y"},
        {LR"(/x)", root_ + "/x"},
        {LR"(C:x)", root_ + "/work/x"},
        {LR"(C:)", root_ + "/work"},
        // The current directory is grafted onto the other drive, as absolute() does.
        {LR"(D:x)", d + "/work/x"},
        {LR"(x\y)", "x/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        std::string native;
        ASSERT_EQ(platform::toNativePath(WinPath(c.path), native), 0);
        EXPECT_EQ(native, c.native);
    }
    std::string native;
    EXPECT_EQ(platform::toNativePath(WinPath(LR"(E:x)"), native), 3);
}

// A relative path stays relative, but climbs no higher than the current directory's drive.
TEST_F(DriveMapCwdTest, RelativePathsClimbNoHigherThanTheDrive) {
    const struct {
        const char* directory;  // below root_
        const wchar_t* path;
        const char* native;
    } cases[] = {
        {"/work", LR"(..\x)", "../x"},
        {"/work", LR"(..\..\x)", "../x"},
        {"/work", LR"(a\..\..\..\y\)", "../y/"},
        {"/work", LR"(../..)", ".."},
        {"", LR"(..\x)", "x"},
        {"", LR"(..\..)", "."},
        {"/work/a/b", LR"(..\..\..\..\x)", "../../../x"},
        // Lexical, as on Windows, and with no need of the current directory.
        {"/work", LR"(a\.\b\..)", "a"},
        {"/work", LR"(a\..)", "."},
        {"/work", LR"(.\)", "."},
        {"/work", LR"(a\\b/)", "a/b/"},
    };
    ASSERT_EQ(::mkdir((root_ + "/work/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root_ + "/work/a/b").c_str(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)) + " in " + c.directory);
        ASSERT_EQ(::chdir((root_ + c.directory).c_str()), 0);
        std::string native;
        ASSERT_EQ(platform::toNativePath(WinPath(c.path), native), 0);
        EXPECT_EQ(native, c.native);
    }
}

TEST_F(DriveMapCwdTest, WorkingDirectoryUnderNoDrive) {
    const std::string z = root_ + "/z";
    map('Z', z.c_str());
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(platform::currentDirectory().native(), LR"(\)");
    std::string native;
    EXPECT_EQ(platform::toNativePath(WinPath(LR"(\x)"), native), 3);
    ASSERT_EQ(platform::toNativePath(WinPath(LR"(C:x)"), native), 0);
    EXPECT_EQ(native, root_ + "/x");
}

TEST_F(DriveMapCwdTest, RelativeBaseIsResolvedAgainstIt) {
    EXPECT_EQ(platform::absolute(WinPath(LR"(x)"), WinPath(LR"(sub)")).native(),
              LR"(C:\work\sub\x)");
    EXPECT_EQ(platform::absolute(WinPath(LR"(x)"), WinPath(LR"(\top)")).native(), LR"(C:\top\x)");
}

TEST_F(DriveMapCwdTest, LongerThanAFirstGuessBuffer) {
    std::string native = root_ + "/work";
    std::wstring windows = LR"(C:\work)";
    for (char c : {'a', 'b', 'c', 'd'}) {
        const std::string name(200, c);
        native += "/" + name;
        windows += L"\\" + ascii(name);
        ASSERT_EQ(::mkdir(native.c_str(), 0755), 0);
    }
    ASSERT_EQ(::chdir(native.c_str()), 0);
    EXPECT_EQ(platform::currentDirectory().native(), windows);
}

TEST_F(DriveMapCwdTest, RemovedWorkingDirectoryIsAnError) {
    ASSERT_EQ(::rmdir((root_ + "/work").c_str()), 0);
    try {
        platform::currentDirectory();
        ADD_FAILURE() << "no exception";
    } catch (const boost::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.code(),
                  boost::system::error_code(ENOENT, boost::system::system_category()));
        EXPECT_NE(std::string(error.what()).find("current_path"), std::string::npos);
    }
    std::string native;
    EXPECT_EQ(platform::toNativePath(WinPath(LR"(\x)"), native), 2);
    EXPECT_EQ(platform::toNativePath(WinPath(LR"(C:x)"), native), 2);
    ASSERT_EQ(platform::toNativePath(WinPath(LR"(x)"), native), 0);  // needs no directory
    EXPECT_EQ(native, "x");
    ASSERT_EQ(platform::toNativePath(WinPath(LR"(a\..\x)"), native), 0);  // nor this
    EXPECT_EQ(native, "x");
    EXPECT_EQ(platform::toNativePath(WinPath(LR"(..\x)"), native), 2);
}

// Random paths, bounded and seeded so a failure repeats: separators of both kinds and in runs,
// "." and ".." runs, drive letters, roots of every kind, NULs and units that no name can hold.
// Whatever comes out of a path on a drive lies inside that drive's folder: no "." or ".."
// name for Linux to climb by, and no NUL for Linux to cut at.
TEST_F(DriveMapCwdTest, NoPathOnADriveLeavesItsFolder) {
    ASSERT_EQ(::mkdir((root_ + "/work/deep").c_str(), 0755), 0);
    ASSERT_EQ(::chdir((root_ + "/work/deep").c_str()), 0);
    map('D', "/srv/d");
    map('Z', "/srv/z/");
    const std::string folders[] = {root_, "/srv/d", "/srv/z"};
    const std::wstring roots[] = {
        LR"(C:\)",
        LR"(c:/)",
        LR"(C:)",
        LR"(D:\)",
        LR"(d:)",
        LR"(Z:/)",
        LR"(E:\)",
        LR"(\)",
        LR"(/)",
        LR"(\\\)",
        LR"(\/)",
        LR"(\\server\share\)",
        LR"(//server/share/)",
        LR"(\\?\C:\)",
        LR"(\\.\D:\)",
        LR"(1:\)",
        LR"(prn:)",
        L"",
    };
    const std::wstring names[] = {L".",           L"..",         L"...",          L"",
                                  L"a",           L"b c",        L"\xDC80",       L"\xDCFF",
                                  L"\xD800",      L"\xDFFF",     L"\xD83D\xDE00", L"\x00E9",
                                  L". .",         L".. ",        L"C:",           L"..\xDCAE",
                                  whole(L"..\0"), whole(L"\0..")};
    const std::wstring separators[] = {L"\\", L"/", L"\\\\", L"/\\"};
    std::mt19937 random(20261216);
    const auto pick = [&random](const auto& table) {
        return table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(random)];
    };
    for (int round = 0; round < 20000; ++round) {
        std::wstring text = pick(roots);
        for (int n = std::uniform_int_distribution<int>(0, 8)(random); n > 0; --n) {
            text += pick(names);
            if (n > 1 || random() % 2) {
                text += pick(separators);
            }
        }
        SCOPED_TRACE(testing::PrintToString(text));
        std::string native;
        const int result = platform::toNativePath(WinPath(text), native);
        const WinPath cut(text.substr(0, text.find(L'\0')));
        const std::wstring rootName = cut.root_name().native();
        int drive = -1;  // index into folders
        if (rootName.empty()) {
            drive = cut.has_root_directory() ? 0 : -1;  // "\x" is on the current drive, C:
        } else if (rootName.size() == 2 && rootName[1] == L':') {
            const wchar_t letter = rootName[0] & ~0x20;
            drive = letter == L'C' ? 0 : letter == L'D' ? 1 : letter == L'Z' ? 2 : -2;
        } else {
            drive = -2;  // a network or otherwise unmapped root
        }
        if (drive == -2) {
            EXPECT_NE(result, 0);
            continue;
        }
        ASSERT_TRUE(result == 0 || result == 123) << result;
        if (result != 0) {
            continue;
        }
        EXPECT_EQ(native.find('\0'), std::string::npos);
        // How deep below the drive's folder each name leads; a relative path starts from the
        // current directory, C:\work\deep.
        std::string rest = native;
        int depth = 2;
        if (drive == -1) {
            EXPECT_NE(native.substr(0, 1), "/");  // relative stays relative
        } else {
            const std::string& folder = folders[drive];
            ASSERT_EQ(native.compare(0, folder.size(), folder), 0) << native;
            rest = native.substr(folder.size());
            EXPECT_TRUE(rest.empty() || rest[0] == '/') << native;
            depth = 0;
        }
        for (std::size_t start = 0; start < rest.size();) {
            const std::size_t end = std::min(rest.find('/', start), rest.size());
            const std::string name = rest.substr(start, end - start);
            depth += name == ".." ? -1 : name.empty() || name == "." ? 0 : 1;
            EXPECT_GE(depth, 0) << native;
            start = end + 1;
        }
    }
}

struct FromNativeCase {
    std::vector<std::pair<char, const char*>> drives;
    const char* native;
    const wchar_t* windows;
};

const FromNativeCase kFromNative[] = {
    // Defaults: C: and Z: are both "/", and the tie goes to C:.
    {{}, "/ProgramData/x", LR"(C:\ProgramData\x)"},
    {{}, "/", LR"(C:\)"},
    // Containment is by whole components.
    {{{'C', "/srv/c"}}, "/srv/c", LR"(C:\)"},
    {{{'C', "/srv/c"}}, "/srv/c/x/", LR"(C:\x\)"},
    {{{'C', "/srv/c"}}, "/srv/cc/x", LR"(Z:\srv\cc\x)"},
    {{{'C', "/srv/c/"}}, "/srv/c/x", LR"(C:\x)"},
    // The longest root wins; equal roots go to the earlier letter.
    {{{'C', "/srv/c"}, {'D', "/srv/c/d"}}, "/srv/c/d/x", LR"(D:\x)"},
    {{{'C', "/srv/c"}, {'D', "/srv/c/d"}}, "/srv/c/dd", LR"(C:\dd)"},
    {{{'E', "/srv/x/"}, {'D', "/srv/x"}}, "/srv/x/a", LR"(D:\a)"},
    {{{'A', "/a"}}, "/a/x", LR"(A:\x)"},
    {{{'Y', "/srv"}}, "/srv/q", LR"(Y:\q)"},
    // Under no mapped root: the text as it is.
    {{{'C', "/srv/c"}, {'Z', "/srv/z"}}, "/other/x", LR"(\other\x)"},
    {{{'C', "/srv/c"}, {'Z', "/srv/z"}}, "rel/x", LR"(rel\x)"},
    // "." and ".." (a link's target may hold them) are resolved before a drive is chosen.
    {{{'C', "/srv/c"}}, "/srv/c/../outside", LR"(Z:\srv\outside)"},
    {{{'C', "/srv/c"}}, "/srv/c/./x/../y/", LR"(C:\y\)"},
    {{{'C', "/srv/c"}, {'Z', "/srv/z"}}, "/../srv//c/..", LR"(\srv)"},
    // Bytes that are not UTF-8 come back as escaped units.
    {{{'C', "/srv/c"}}, "/srv/c/\xFF\x80/\xC3\xA9", L"C:\\\xDCFF\xDC80\\\x00E9"},
};

TEST_F(DriveMapTest, FromNativePath) {
    for (const FromNativeCase& c : kFromNative) {
        SCOPED_TRACE(c.native);
        EnvironmentGuard scoped;
        for (const auto& drive : c.drives) {
            scoped.set(driveVariable(drive.first), drive.second);
        }
        EXPECT_EQ(platform::fromNativePath(c.native).native(), c.windows);
    }
}

TEST_F(DriveMapTest, NativeToWindowsToNative) {
    map('C', "/srv/c");
    map('D', "/data/");
    for (const char* native :
         {"/srv/c/ProgramData/x", "/data/\xFF\x80name/\xC3\xA9 y", "/srv/cx", "/elsewhere/x/"}) {
        SCOPED_TRACE(native);
        std::string back;
        ASSERT_EQ(platform::toNativePath(platform::fromNativePath(native), back), 0);
        EXPECT_EQ(back, native);
    }
}

}  // namespace
