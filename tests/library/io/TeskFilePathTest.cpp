/*
 * Checks TeskFile's path-text handling: joining a parent and a child, stripping one ".\", fixing
 * root separators, and the lexical normal path. It also covers name, absoluteness and parent,
 * ASCII-only case folding in equals, text with an embedded NUL, and clone. Most tests are tables
 * of input and expected text. The forms that need the current directory (absolute, absolute
 * normal, canonical) run under a fixture that maps C: and changes into C:\work.
 */
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/exception.hpp>

#include "library/io/TeskFile.h"
#include "tests/support/CurrentDirectoryGuard.h"
#include "tests/support/DriveMapping.h"

namespace {

using tesk::io::TeskFile;

// Takes ownership of the pointer returned by create.
std::unique_ptr<TeskFile> fileOf(const std::wstring& path) {
    return std::unique_ptr<TeskFile>(TeskFile::create(path));
}

// A path with a NUL unit inside: what the Windows calls would see ends at the NUL, the stored
// text goes on.
const std::wstring kPathWithNul = std::wstring(L"a") + L'\0' + L"b\\..\\c";

TEST(TeskFilePathTest, JoinsParentAndChildWithoutNormalising) {
    struct Case {
        const wchar_t* parent;
        const wchar_t* child;
        const wchar_t* joined;
    };
    const Case cases[] = {
        {L"C:\\dir", L"file.txt", L"C:\\dir\\file.txt"},
        {L"C:\\dir\\", L"file.txt", L"C:\\dir\\file.txt"},
        {L"C:\\dir/", L"file.txt", L"C:\\dir/file.txt"},
        {L"C:", L"file.txt", L"C:\\file.txt"},
        {L"C:\\dir", L".\\file.txt", L"C:\\dir\\file.txt"},
        {L"C:\\dir", L".\\", L"C:\\dir"},
        {L"C:\\dir", L"", L"C:\\dir"},
        {L"C:\\dir", L"./file.txt", L"C:\\dir\\./file.txt"},
        {L"C:\\dir", L".\\.\\file.txt", L"C:\\dir\\.\\file.txt"},
        {L"C:\\dir", L".", L"C:\\dir\\."},
        {L"C:\\a\\..", L"b\\\\c", L"C:\\a\\..\\b\\\\c"},
        {L"", L"", L""},
        // An empty parent adds no separator: the child stays relative.
        {L"", L"file.txt", L"file.txt"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TeskFile> file(TeskFile::create(c.parent, c.child));
        EXPECT_EQ(file->getPath(), c.joined) << "parent " << c.parent << ", child " << c.child;
    }
}

// Exactly one leading ".\" is removed, in backslash form only. For example, ".\.\x" becomes ".\x",
// while ".", "./x" and an inner ".\" are left alone.
TEST(TeskFilePathTest, StripsOneCurrentDirectoryPrefix) {
    struct Case {
        const wchar_t* name;
        const wchar_t* stripped;
    };
    const Case cases[] = {
        {L".\\x", L"x"}, {L".\\", L""},        {L".\\.\\x", L".\\x"},  {L"./x", L"./x"},
        {L".", L"."},    {L"..\\x", L"..\\x"}, {L"x\\.\\", L"x\\.\\"}, {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tesk::io::stripCurrentDirectoryPrefix(c.name), c.stripped) << c.name;
    }
}

// Only root separators change. After a letter and colon, the first "/" becomes "\", so "C:/a/b"
// gives "C:\a/b". A root that starts with two backslashes has its slashes turned into backslashes,
// as in "\\server/share/x". A digit drive, a missing colon, or a root starting "//" or "\/" is
// left as written.
TEST(TeskFilePathTest, FixesRootSeparators) {
    struct Case {
        const wchar_t* text;
        const wchar_t* fixed;
    };
    const Case cases[] = {
        {L"C:/a/b", L"C:\\a/b"},
        {L"c:/", L"c:\\"},
        {L"\\\\server/share/x", L"\\\\server\\share\\x"},
        {L"C:", L"C:"},
        {L"C/", L"C/"},
        {L"1:/a", L"1:/a"},
        {L"//server/share", L"//server/share"},
        {L"\\/server/share", L"\\/server/share"},
        {L"a/b", L"a/b"},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        tesk::io::fixRootSeparators(text);
        EXPECT_EQ(text, c.fixed) << c.text;
    }
}

// Lexical only: "." is dropped, "x\.." cancels, separators come out as backslashes, and "a\.."
// gives ".". ".." is kept when nothing precedes it to cancel, even after a root as in "C:\..".
TEST(TeskFilePathTest, NormalPathIsLexicalWithFixedRoot) {
    struct Case {
        const wchar_t* path;
        const wchar_t* normal;
    };
    const Case cases[] = {
        {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
        {L"C:/a/b", L"C:\\a\\b"},
        {L"", L""},
        {L"a\\..", L"."},
        {L"..\\a", L"..\\a"},
        {L"\\\\server\\share\\a\\..\\b", L"\\\\server\\share\\b"},
        {L"C:\\..", L"C:\\.."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileOf(c.path)->getNormalPath(), c.normal) << c.path;
    }
}

// A trailing separator gives the name ".", and a bare root's name is the root text. Only a drive
// with a separator or a server with a share counts as absolute, so "\x", "C:x" and "\\server" are
// relative. Roots and the empty path have no parent, while a bare name has the empty path as its
// parent.
TEST(TeskFilePathTest, NameAbsolutenessAndParent) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        bool absolute;
        const wchar_t* parent;  // null: no parent object
    };
    const Case cases[] = {
        {L"C:\\dir\\file.txt", L"file.txt", true, L"C:\\dir"},
        {L"C:\\dir\\", L".", true, L"C:\\dir"},
        {L"file.txt", L"file.txt", false, L""},
        {L"", L"", false, nullptr},
        {L"C:", L"C:", false, nullptr},
        {L"C:\\", L"\\", true, nullptr},
        {L"C:/", L"/", true, nullptr},
        {L"\\", L"\\", false, nullptr},
        {L"\\\\server", L"\\\\server", false, nullptr},
        {L"\\\\server\\share", L"share", true, L"\\\\server\\"},
        {L"\\x", L"x", false, L"\\"},
        {L"C:x", L"x", false, L"C:"},
        {L"x", L"x", false, L""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TeskFile> file = fileOf(c.path);
        EXPECT_EQ(file->getName(), c.name) << c.path;
        EXPECT_EQ(file->isAbsolute(), c.absolute) << c.path;
        EXPECT_EQ(file->isRelative(), !c.absolute) << c.path;
        std::unique_ptr<TeskFile> parent(file->getParentFile());
        if (c.parent == nullptr) {
            EXPECT_EQ(parent, nullptr) << c.path;
        } else if (parent == nullptr) {
            ADD_FAILURE() << "no parent for " << c.path;
        } else {
            EXPECT_EQ(parent->getPath(), c.parent) << c.path;
        }
    }
}

// The chain ends there: an empty path has no parent object.
TEST(TeskFilePathTest, ParentOfABareNameHasNoParentItself) {
    std::unique_ptr<TeskFile> parent(fileOf(L"file.txt")->getParentFile());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->getPath(), L"");
    EXPECT_EQ(parent->getParentFile(), nullptr);
}

// Only ASCII letters are folded. "/" and "\" differ, a trailing separator matters, and non-ASCII
// case pairs differ. Each pair is checked both ways to confirm symmetry.
TEST(TeskFilePathTest, EqualsIgnoresOnlyAsciiCase) {
    struct Case {
        const wchar_t* left;
        const wchar_t* right;
        bool equal;
    };
    const Case cases[] = {
        {L"C:\\Dir\\File.TXT", L"c:\\dir\\file.txt", true},
        {L"C:\\dir", L"C:/dir", false},
        {L"C:\\dir\\", L"C:\\dir", false},
        {L"C:\\\x00C4", L"C:\\\x00E4", false},  // A and a with diaeresis
        {L"", L"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileOf(c.left)->equals(*fileOf(c.right)), c.equal) << c.left << " " << c.right;
        EXPECT_EQ(fileOf(c.right)->equals(*fileOf(c.left)), c.equal) << c.right << " " << c.left;
    }
}

TEST(TeskFilePathTest, NulInsidePathCutsResultsNotTheStoredText) {
    std::unique_ptr<TeskFile> file = fileOf(kPathWithNul);
    EXPECT_EQ(file->getPath(), L"a");
    // Both work on the whole text: "a\0b" is cancelled by the "..".
    EXPECT_EQ(file->getName(), L"c");
    EXPECT_EQ(file->getNormalPath(), L"c");

    // Here the NUL sits in the last element, so name and normal path are cut at it: "x\0y" gives
    // "x", and "dir\x\0y" gives "dir\x".
    std::unique_ptr<TeskFile> nameCut = fileOf(std::wstring(L"dir\\x") + L'\0' + L"y");
    EXPECT_EQ(nameCut->getName(), L"x");
    EXPECT_EQ(nameCut->getNormalPath(), L"dir\\x");
    std::unique_ptr<TeskFile> parent(nameCut->getParentFile());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->getPath(), L"dir");
}

// Getting "c" back after the original is freed shows the copy holds text past the NUL, and that it
// does not depend on the original's storage.
TEST(TeskFilePathTest, CloneCopiesTheWholeStoredTextAndOutlivesTheOriginal) {
    std::unique_ptr<TeskFile> original = fileOf(kPathWithNul);
    std::unique_ptr<TeskFile> copy(original->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy.get(), original.get());
    original.reset();
    EXPECT_EQ(copy->getPath(), L"a");
    EXPECT_EQ(copy->getName(), L"c");
}

// create stores its argument unchanged: no normalising and no trimming of trailing separators.
TEST(TeskFilePathTest, CreateKeepsTheWholeArgument) {
    std::unique_ptr<TeskFile> file = fileOf(L"C:\\a\\.\\b\\..\\c\\\\");
    EXPECT_EQ(file->getPath(), L"C:\\a\\.\\b\\..\\c\\\\");
    EXPECT_EQ(fileOf(L"")->getPath(), L"");
}

// Maps C: to a temporary folder and makes C:\work the current directory for one test.
class TeskFileCurrentDirectoryTest : public ::testing::Test {
  protected:
    // A failed chdir aborts the test before its body runs.
    void SetUp() override { ASSERT_EQ(::chdir(drive_.makeDirectory(L"C:\\work").c_str()), 0); }

    tesk_test::DriveMapping drive_;

  private:
    // Declared after drive_, so it is destroyed before drive_ is.
    tesk_test::CurrentDirectoryGuard currentDirectory_;
};

// Relative paths get "C:\work\" in front without normalising, and an empty path gives C:\work
// itself. "\x" takes the current drive. A path on another drive is kept and only normalised, with
// no mapping needed.
TEST_F(TeskFileCurrentDirectoryTest, AbsoluteFormsUseTheCurrentDirectory) {
    struct Case {
        const wchar_t* path;
        const wchar_t* absolute;
        const wchar_t* absoluteNormal;
    };
    const Case cases[] = {
        {L"a\\b", L"C:\\work\\a\\b", L"C:\\work\\a\\b"},
        {L"C:\\x", L"C:\\x", L"C:\\x"},
        {L"", L"C:\\work", L"C:\\work"},
        {L"..\\x", L"C:\\work\\..\\x", L"C:\\x"},
        {L".\\a\\.\\b", L"C:\\work\\.\\a\\.\\b", L"C:\\work\\a\\b"},
        {L"\\x", L"C:\\x", L"C:\\x"},
        {L"D:\\y\\..\\z", L"D:\\y\\..\\z", L"D:\\z"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TeskFile> file = fileOf(c.path);
        EXPECT_EQ(file->getAbsolutePath(), c.absolute) << c.path;
        EXPECT_EQ(file->getAbsoluteNormalPath(), c.absoluteNormal) << c.path;
    }
}

// The current directory is read first, even for a path that needs none, and its failure is
// the file-system library's own.
TEST_F(TeskFileCurrentDirectoryTest, UnreadableCurrentDirectoryPassesTheLibraryError) {
    // C:\work is empty, so rmdir succeeds and leaves the process in a directory that no longer
    // exists.
    ASSERT_EQ(::rmdir(drive_.nativePath(L"C:\\work").c_str()), 0);
    struct Case {
        const char* label;
        // A pointer to a member function lets one loop call all three forms on the same paths.
        std::wstring (TeskFile::*form)() const;
    };
    const Case cases[] = {
        {"getAbsolutePath", &TeskFile::getAbsolutePath},
        {"getAbsoluteNormalPath", &TeskFile::getAbsoluteNormalPath},
        {"getCanonicalPath", &TeskFile::getCanonicalPath},
    };
    for (const Case& c : cases) {
        for (const wchar_t* path : {L"a\\b", L"C:\\x"}) {
            std::unique_ptr<TeskFile> file = fileOf(path);
            EXPECT_THROW((file.get()->*c.form)(), boost::filesystem::filesystem_error)
                << c.label << " of " << path;
        }
    }
}

TEST_F(TeskFileCurrentDirectoryTest, CanonicalPathResolvesExistingFiles) {
    drive_.makeFile(L"C:\\data\\f.txt", "x");
    drive_.makeFile(L"C:\\work\\g.txt", "x");
    // The link target is relative to C:\work, so link\f.txt resolves to C:\data\f.txt.
    ASSERT_EQ(::symlink("../data", drive_.nativePath(L"C:\\work\\link").c_str()), 0);
    struct Case {
        const wchar_t* path;
        const wchar_t* canonical;
    };
    const Case cases[] = {
        {L"C:\\data\\..\\data\\.\\f.txt", L"C:\\data\\f.txt"},
        {L"C:/data/f.txt", L"C:\\data\\f.txt"},
        {L"g.txt", L"C:\\work\\g.txt"},
        {L"link\\f.txt", L"C:\\data\\f.txt"},
        // What cannot be resolved stays lexical, relative included, without a report.
        {L"missing\\.\\a\\..\\b", L"missing\\b"},
        {L"C:\\missing\\..\\x", L"C:\\x"},
        {L"C:/data/f.txt/x/..", L"C:\\data\\f.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileOf(c.path)->getCanonicalPath(), c.canonical) << c.path;
    }
}

}  // namespace
