/*
 * Tests WinPath, a path type that splits and rewrites Windows path text, and the free function
 * absolute. Each group of tests runs a table of cases through one operation: splitting a path into
 * root name, root directory and the parts after them, iterating its elements, appending, lexical
 * normalisation, ordering, and resolving against a base. Each row runs under a SCOPED_TRACE that
 * prints its input, so a failure names its row. The decomposition and parent tables are reused by
 * the remove_filename test, which ties remove_filename to parent_path.
 */
#include "platform/WinPath.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

// Every text below is raw: one '\' is one backslash. Results are checked on native() text,
// since operator== is lexical and would hide a wrong separator.
namespace {

using platform::WinPath;

// Printing through gtest's PrintToString makes units outside ASCII appear escaped in trace
// messages.
std::string show(const std::wstring& text) {
    return testing::PrintToString(text);
}

// The has_ flags are not stored: the test derives them from whether the expected root name and
// root directory are empty.
struct DecompositionCase {
    const wchar_t* path;
    const wchar_t* rootName;
    const wchar_t* rootDirectory;
    const wchar_t* rootPath;
    const wchar_t* relativePath;
    const wchar_t* parentPath;
    const wchar_t* filename;
    bool absolute;
};

// A drive with no separator, as in C:x, has a root name but no root directory and is relative, and
// \x has only a root directory and is relative too. A run of separators after a drive forms one
// root directory, so C:\\a has relative path a. Three leading backslashes are a root directory,
// not a server name, and \\? and \\. are taken as root names.
const DecompositionCase kDecomposition[] = {
    {LR"(C:\dir\file)", LR"(C:)", LR"(\)", LR"(C:\)", LR"(dir\file)", LR"(C:\dir)", LR"(file)",
     true},
    {LR"(C:\dir\)", LR"(C:)", LR"(\)", LR"(C:\)", LR"(dir\)", LR"(C:\dir)", LR"(.)", true},
    {LR"(C:)", LR"(C:)", L"", LR"(C:)", L"", L"", LR"(C:)", false},
    {LR"(C:x)", LR"(C:)", L"", LR"(C:)", LR"(x)", LR"(C:)", LR"(x)", false},
    {LR"(C:x\y)", LR"(C:)", L"", LR"(C:)", LR"(x\y)", LR"(C:x)", LR"(y)", false},
    {LR"(C:\)", LR"(C:)", LR"(\)", LR"(C:\)", L"", LR"(C:)", LR"(\)", true},
    {LR"(C:/)", LR"(C:)", LR"(/)", LR"(C:/)", L"", LR"(C:)", LR"(/)", true},
    {LR"(C:\\a)", LR"(C:)", LR"(\)", LR"(C:\)", LR"(a)", LR"(C:\)", LR"(a)", true},
    {LR"(C:\\\\a)", LR"(C:)", LR"(\)", LR"(C:\)", LR"(a)", LR"(C:\)", LR"(a)", true},
    {LR"(C:..)", LR"(C:)", L"", LR"(C:)", LR"(..)", LR"(C:)", LR"(..)", false},
    {LR"(\x)", L"", LR"(\)", LR"(\)", LR"(x)", LR"(\)", LR"(x)", false},
    {LR"(\)", L"", LR"(\)", LR"(\)", L"", L"", LR"(\)", false},
    {LR"(/)", L"", LR"(/)", LR"(/)", L"", L"", LR"(/)", false},
    {LR"(\\\x)", L"", LR"(\)", LR"(\)", LR"(x)", LR"(\)", LR"(x)", false},
    {L"", L"", L"", L"", L"", L"", L"", false},
    {LR"(\\server)", LR"(\\server)", L"", LR"(\\server)", L"", L"", LR"(\\server)", false},
    {LR"(//server)", LR"(//server)", L"", LR"(//server)", L"", L"", LR"(//server)", false},
    {LR"(\\server\)", LR"(\\server)", LR"(\)", LR"(\\server\)", L"", LR"(\\server)", LR"(\)", true},
    {LR"(\\server\share)", LR"(\\server)", LR"(\)", LR"(\\server\)", LR"(share)", LR"(\\server\)",
     LR"(share)", true},
    {LR"(\\server\\share)", LR"(\\server)", LR"(\)", LR"(\\server\)", LR"(share)", LR"(\\server\)",
     LR"(share)", true},
    {LR"(\\server\share\x)", LR"(\\server)", LR"(\)", LR"(\\server\)", LR"(share\x)",
     LR"(\\server\share)", LR"(x)", true},
    {LR"(//server/share/x)", LR"(//server)", LR"(/)", LR"(//server/)", LR"(share/x)",
     LR"(//server/share)", LR"(x)", true},
    {LR"(a\\b)", L"", L"", L"", LR"(a\\b)", LR"(a)", LR"(b)", false},
    {LR"(file.txt)", L"", L"", L"", LR"(file.txt)", L"", LR"(file.txt)", false},
    {LR"(C:\dir\\\\)", LR"(C:)", LR"(\)", LR"(C:\)", LR"(dir\\\\)", LR"(C:\dir)", LR"(.)", true},
    {LR"(\\?\C:\x)", LR"(\\?)", LR"(\)", LR"(\\?\)", LR"(x)", LR"(\\?\C:\)", LR"(x)", true},
    {LR"(\\?\UNC\server\share\x)", LR"(\\?)", LR"(\)", LR"(\\?\)", LR"(UNC\server\share\x)",
     LR"(\\?\UNC\server\share)", LR"(x)", true},
    {LR"(\\?\x)", LR"(\\?)", L"", LR"(\\?)", LR"(x)", LR"(\\?\)", LR"(x)", false},
    {LR"(\\.\C:\x)", LR"(\\.)", LR"(\)", LR"(\\.\)", LR"(x)", LR"(\\.\C:)", LR"(x)", true},
    {LR"(\\)", LR"(\\)", L"", LR"(\\)", L"", L"", LR"(\\)", false},
    {LR"(\\a)", LR"(\\a)", LR"(\)", LR"(\\a\)", L"", L"", LR"(\\a)", true},
    {LR"(1:\)", LR"(1:)", LR"(\)", LR"(1:\)", L"", LR"(1:)", LR"(.)", true},
    {LR"(ab:\x)", LR"(ab:)", L"", LR"(ab:)", LR"(x)", LR"(ab:)", LR"(x)", false},
    {LR"(prn:)", LR"(prn:)", L"", LR"(prn:)", L"", L"", LR"(prn:)", false},
};

// is_relative must be the exact negation of the expected is_absolute in every row.
TEST(WinPathDecomposition, EveryPartOfEveryVector) {
    for (const DecompositionCase& c : kDecomposition) {
        SCOPED_TRACE(show(c.path));
        const WinPath p(c.path);
        EXPECT_EQ(p.root_name().native(), c.rootName);
        EXPECT_EQ(p.root_directory().native(), c.rootDirectory);
        EXPECT_EQ(p.root_path().native(), c.rootPath);
        EXPECT_EQ(p.relative_path().native(), c.relativePath);
        EXPECT_EQ(p.parent_path().native(), c.parentPath);
        EXPECT_EQ(p.filename().native(), c.filename);
        EXPECT_EQ(p.has_root_name(), *c.rootName != L'\0');
        EXPECT_EQ(p.has_root_directory(), *c.rootDirectory != L'\0');
        EXPECT_EQ(p.is_absolute(), c.absolute);
        EXPECT_EQ(p.is_relative(), !c.absolute);
    }
}

struct ParentCase {
    const wchar_t* path;
    const wchar_t* parentPath;
    const wchar_t* filename;
};

const ParentCase kParentEdges[] = {
    {LR"(C:\)", LR"(C:)", LR"(\)"},
    {LR"(C:\\)", LR"(C:\)", LR"(\)"},
    {LR"(C:)", L"", LR"(C:)"},
    {LR"(C:x)", LR"(C:)", LR"(x)"},
    {LR"(C:\x)", LR"(C:\)", LR"(x)"},
    {LR"(\)", L"", LR"(\)"},
    {LR"(\x)", LR"(\)", LR"(x)"},
    {LR"(\\\\)", L"", LR"(\)"},
    {LR"(\\server)", L"", LR"(\\server)"},
    {LR"(\\server\)", LR"(\\server)", LR"(\)"},
    {LR"(\\server\share)", LR"(\\server\)", LR"(share)"},
    {LR"(\\server\share\)", LR"(\\server\share)", LR"(.)"},
    {LR"(file.txt)", L"", LR"(file.txt)"},
    {LR"(C:\dir\\)", LR"(C:\dir)", LR"(.)"},
    {LR"(C:\dir\\\\)", LR"(C:\dir)", LR"(.)"},
};

TEST(WinPathDecomposition, ParentPathEdgeCases) {
    for (const ParentCase& c : kParentEdges) {
        SCOPED_TRACE(show(c.path));
        const WinPath p(c.path);
        EXPECT_EQ(p.parent_path().native(), c.parentPath);
        EXPECT_EQ(p.filename().native(), c.filename);
    }
}

TEST(WinPathDecomposition, RemoveFilenameKeepsExactlyTheParent) {
    std::vector<const wchar_t*> paths;
    for (const DecompositionCase& c : kDecomposition) {
        paths.push_back(c.path);
    }
    for (const ParentCase& c : kParentEdges) {
        paths.push_back(c.path);
    }
    for (const wchar_t* path : paths) {
        SCOPED_TRACE(show(path));
        WinPath p(path);
        const std::wstring parent = p.parent_path().native();
        // remove_filename must return *this and leave exactly the text parent_path gave, so
        // changing how one of them trims separators means changing the other.
        WinPath& self = p.remove_filename();
        EXPECT_EQ(&self, &p);
        EXPECT_EQ(p.native(), parent);
    }
}

TEST(WinPathDecomposition, GenericFormTurnsOnlyBackslashes) {
    // Only backslashes become slashes; a doubled separator stays doubled, and native() keeps the
    // backslashes.
    EXPECT_EQ(WinPath(LR"(\\server\share/x\\y)").generic_wstring(), LR"(//server/share/x//y)");
    EXPECT_EQ(WinPath(LR"(C:\a)").native(), LR"(C:\a)");
}

struct ElementsCase {
    const wchar_t* path;
    std::vector<std::wstring> elements;
};

// The root directory is always reported as a slash, whatever separator was written. A trailing
// separator adds a final . element, and runs of separators yield no empty elements: \\\x\\y gives
// /, x and y. A colon after the first element starts no root name, so b:c stays one element.
const ElementsCase kElements[] = {
    {LR"(C:\dir\file)", {LR"(C:)", LR"(/)", LR"(dir)", LR"(file)"}},
    {LR"(C:\dir\)", {LR"(C:)", LR"(/)", LR"(dir)", LR"(.)"}},
    {LR"(C:/dir//)", {LR"(C:)", LR"(/)", LR"(dir)", LR"(.)"}},
    {LR"(C:)", {LR"(C:)"}},
    {LR"(C:x)", {LR"(C:)", LR"(x)"}},
    {LR"(C:\)", {LR"(C:)", LR"(/)"}},
    {LR"(C:\\a)", {LR"(C:)", LR"(/)", LR"(a)"}},
    {LR"(\x)", {LR"(/)", LR"(x)"}},
    {LR"(\\\x\\y)", {LR"(/)", LR"(x)", LR"(y)"}},
    {L"", {}},
    {LR"(\\server)", {LR"(\\server)"}},
    {LR"(\\server\)", {LR"(\\server)", LR"(/)"}},
    {LR"(\\server\share\x)", {LR"(\\server)", LR"(/)", LR"(share)", LR"(x)"}},
    {LR"(//server/share/x)", {LR"(//server)", LR"(/)", LR"(share)", LR"(x)"}},
    {LR"(a\\b)", {LR"(a)", LR"(b)"}},
    {LR"(a\b\\)", {LR"(a)", LR"(b)", LR"(.)"}},
    {LR"(.\a)", {LR"(.)", LR"(a)"}},
    {LR"(\\?\C:\x)", {LR"(\\?)", LR"(/)", LR"(C:)", LR"(/)", LR"(x)"}},
    {LR"(a\b:\c)", {LR"(a)", LR"(b:)", LR"(/)", LR"(c)"}},
    {LR"(a\b:c)", {LR"(a)", LR"(b:c)"}},
};

TEST(WinPathElements, ForwardIteration) {
    for (const ElementsCase& c : kElements) {
        SCOPED_TRACE(show(c.path));
        EXPECT_EQ(WinPath(c.path).elements(), c.elements);
    }
}

struct AppendCase {
    const wchar_t* left;
    const wchar_t* right;
    const wchar_t* result;
};

const AppendCase kAppend[] = {
    {LR"(C:)", LR"(x)", LR"(C:x)"},
    {LR"(C:)", LR"(\x)", LR"(C:\x)"},
    {LR"(C:\)", LR"(x)", LR"(C:\x)"},
    {LR"(C:\dir)", LR"(x)", LR"(C:\dir\x)"},
    {LR"(C:/dir/)", LR"(x)", LR"(C:/dir/x)"},
    {LR"(dir)", LR"(/x)", LR"(dir/x)"},
    {LR"(dir\)", LR"(\x)", LR"(dir\\x)"},
    {L"", LR"(x)", LR"(x)"},
    {LR"(a)", L"", LR"(a)"},
    {LR"(a:)", LR"(b)", LR"(a:b)"},
    {LR"(\\server)", LR"(share)", LR"(\\server\share)"},
    {LR"(a)", LR"(C:\x)", LR"(a\C:\x)"},
    {LR"(C:\a)", LR"(D:\b)", LR"(C:\a\D:\b)"},
    {LR"(a)", LR"(\\server\x)", LR"(a\\server\x)"},
};

TEST(WinPathAppend, MemberAndNonMemberForms) {
    for (const AppendCase& c : kAppend) {
        SCOPED_TRACE(show(c.left) + " / " + show(c.right));
        const WinPath left(c.left);
        // operator/ must leave its left operand untouched, while /= must return a reference to its
        // own target.
        EXPECT_EQ((left / WinPath(c.right)).native(), c.result);
        EXPECT_EQ(left.native(), c.left);

        WinPath target(c.left);
        WinPath& self = (target /= WinPath(c.right));
        EXPECT_EQ(&self, &target);
        EXPECT_EQ(target.native(), c.result);
    }
}

TEST(WinPathAppend, OntoItself) {
    WinPath p(LR"(a\b)");
    // Through a second name, which Clang's self-assignment warning does not flag.
    const WinPath& same = p;
    // Appending a path to itself must give exactly two copies joined by one separator.
    p /= same;
    EXPECT_EQ(p.native(), LR"(a\b\a\b)");
}

struct NormalCase {
    const wchar_t* input;
    const wchar_t* result;
};

// In the result the root directory is written as a slash and every other separator as a backslash:
// C:\a\.\b\..\c gives C:/a\c. Only the exact names . and .. are special, so x\...\.. drops the ...
// name. A .. with nothing to cancel stays, as in ..\.., a trailing separator leaves a final ., and
// a relative path that cancels out becomes a single dot.
const NormalCase kNormal[] = {
    {LR"(C:\a\.\b\..\c)", LR"(C:/a\c)"},
    {LR"(a\..)", LR"(.)"},
    {LR"(C:\..)", LR"(C:/..)"},
    {LR"(\\server\share\a\..\b)", LR"(\\server/share\b)"},
    {LR"(//server/share\a)", LR"(//server/share\a)"},
    {LR"(C:/a/b)", LR"(C:/a\b)"},
    {LR"(a\b\)", LR"(a\b\.)"},
    {LR"(.\a)", LR"(.\a)"},
    {LR"(..\a)", LR"(..\a)"},
    {LR"(C:..\x)", LR"(C:..\x)"},
    {L"", L""},
    {LR"(C:\a\..)", LR"(C:/)"},
    {LR"(C:\a\..\..)", LR"(C:/..)"},
    {LR"(C:a\..)", LR"(C:)"},
    {LR"(C:..)", LR"(C:..)"},
    {LR"(C:.\a)", LR"(C:a)"},
    {LR"(C:\)", LR"(C:/)"},
    {LR"(\)", LR"(/)"},
    {LR"(\..)", LR"(/..)"},
    {LR"(\\\a\..)", LR"(/)"},
    {LR"(a\..\..)", LR"(..)"},
    {LR"(..\..)", LR"(..\..)"},
    {LR"(a\.\.\b)", LR"(a\b)"},
    {LR"(a\b\..\)", LR"(a\.)"},
    {LR"(a\..\)", LR"(.\.)"},
    {LR"(a\b\..\..)", LR"(.)"},
    {LR"(a\b\..\..\)", LR"(.\.)"},
    {LR"(.\.)", LR"(.\.)"},
    {LR"(C:\a\.)", LR"(C:/a\.)"},
    {LR"(\\server)", LR"(\\server)"},
    {LR"(\\server\)", LR"(\\server/)"},
    {LR"(\\server\share)", LR"(\\server/share)"},
    {LR"(\\server\share\..)", LR"(\\server/)"},
    {LR"(\\server\share\..\..)", LR"(\\server/..)"},
    {LR"(C:\\a\\\b)", LR"(C:/a\b)"},
    {LR"(c:\A\..\B)", LR"(c:/B)"},
    {LR"(x\.a\..)", LR"(x\.a\..)"},
    {LR"(x\a.\..)", LR"(x\a.\..)"},
    {LR"(x\...\..)", LR"(x)"},
    {LR"(\\?\C:\a\..\b)", LR"(\\?/C:/b)"},
};

TEST(WinPathLexicallyNormal, Vectors) {
    for (const NormalCase& c : kNormal) {
        SCOPED_TRACE(show(c.input));
        EXPECT_EQ(WinPath(c.input).lexically_normal().native(), c.result);
    }
}

struct CompareCase {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
};

// Comparison goes element by element: the kind and repetition of separators do not matter (a\\b
// equals a/b), a trailing separator equals a final \., and case matters because C sorts before c.
// This differs from raw text order: a/b sorts before a.b because its first element a is shorter
// than a.b, although / is above . as a unit.
const CompareCase kCompare[] = {
    {LR"(C:\a)", LR"(C:/a)", 0},
    {LR"(C:\a)", LR"(c:\a)", -1},
    {LR"(a\\b)", LR"(a/b)", 0},
    {LR"(a\)", LR"(a\.)", 0},
    {LR"(\\\x)", LR"(\x)", 0},
    {LR"(\\server\share)", LR"(//server/share)", 1},
    {LR"(a)", LR"(a\b)", -1},
    {LR"(a)", LR"(B)", 1},
    {LR"(C:a)", LR"(C:\a)", 1},
    {LR"(C:)", LR"(C:\)", -1},
    {LR"(a/b)", LR"(a.b)", -1},
    {L"", LR"(a)", -1},
    // Order is by UTF-16 unit: a surrogate pair sorts below U+FFFF.
    {L"\xD83D\xDE00", L"\xFFFF", -1},
    {L"\x00E9", L"z", 1},
};

// Only the sign of compare is checked, so each result is reduced to -1, 0 or 1.
int signOf(int value) {
    return (value > 0) - (value < 0);
}

// Each pair is checked in both directions, and ==, != and < must agree with the sign compare
// gives.
TEST(WinPathCompare, SignAndOperatorsAgree) {
    for (const CompareCase& c : kCompare) {
        SCOPED_TRACE(show(c.a) + " vs " + show(c.b));
        const WinPath a(c.a);
        const WinPath b(c.b);
        EXPECT_EQ(signOf(a.compare(b)), c.sign);
        EXPECT_EQ(signOf(b.compare(a)), -c.sign);
        EXPECT_EQ(a == b, c.sign == 0);
        EXPECT_EQ(a != b, c.sign != 0);
        EXPECT_EQ(a < b, c.sign < 0);
        EXPECT_EQ(b<a, c.sign> 0);
    }
}

TEST(WinPathCompare, IsAbsoluteNeedsRootNameAndRootDirectory) {
    const wchar_t* const absolutePaths[] = {
        LR"(C:\x)",     LR"(C:/)", LR"(\\server\)", LR"(\\server\share)", LR"(//server/share/x)",
        LR"(\\?\C:\x)", LR"(1:\)", LR"(\\a)"};
    const wchar_t* const relativePaths[] = {LR"(C:)",    LR"(C:x)",      LR"(\x)",
                                            LR"(\)",     LR"(\\server)", LR"(\\?\x)",
                                            LR"(ab:\x)", LR"(x)",        L""};
    for (const wchar_t* path : absolutePaths) {
        EXPECT_TRUE(WinPath(path).is_absolute()) << show(path);
    }
    for (const wchar_t* path : relativePaths) {
        EXPECT_FALSE(WinPath(path).is_absolute()) << show(path);
    }
}

struct AbsoluteCase {
    const wchar_t* path;
    const wchar_t* base;
    const wchar_t* result;
};

// A relative path is appended to the whole base. A drive-relative path keeps its own drive and
// takes the base's root directory and relative part, even from a server base: C:x on
// \\server\share\dir gives C:\share\dir\x. A path with only a root directory takes just the base's
// root name (\x on D:\base\dir gives D:\x). An absolute path comes back unchanged, and an empty
// path yields the base.
const AbsoluteCase kAbsolute[] = {
    {LR"(x\y)", LR"(C:\base\dir)", LR"(C:\base\dir\x\y)"},
    {LR"(..\x)", LR"(C:\base)", LR"(C:\base\..\x)"},
    {LR"(x)", LR"(C:\)", LR"(C:\x)"},
    {LR"(x)", LR"(C:/base/dir)", LR"(C:/base/dir\x)"},
    {LR"(x)", LR"(\\server\share)", LR"(\\server\share\x)"},
    {LR"(C:x)", LR"(D:\base\dir)", LR"(C:\base\dir\x)"},
    {LR"(C:x)", LR"(D:/base/dir)", LR"(C:/base/dir\x)"},
    {LR"(C:x)", LR"(\\server\share\dir)", LR"(C:\share\dir\x)"},
    {LR"(C:)", LR"(D:\base\dir)", LR"(C:\base\dir)"},
    {LR"(C:)", LR"(D:\)", LR"(C:\)"},
    {LR"(\\server)", LR"(C:\b)", LR"(\\server\b)"},
    {LR"(\x)", LR"(D:\base\dir)", LR"(D:\x)"},
    {LR"(/x)", LR"(D:/base)", LR"(D:/x)"},
    {LR"(\x)", LR"(\\server\share\dir)", LR"(\\server\x)"},
    {LR"(C:\x)", LR"(D:\base)", LR"(C:\x)"},
    {LR"(\\server\share\x)", LR"(C:\b)", LR"(\\server\share\x)"},
    {L"", LR"(C:\base)", LR"(C:\base)"},
};

TEST(WinPathAbsolute, AgainstAnAbsoluteBase) {
    for (const AbsoluteCase& c : kAbsolute) {
        SCOPED_TRACE(show(c.path) + " on " + show(c.base));
        // The check is on native text, so the base's own separators must survive: x on C:/base/dir
        // gives C:/base/dir\x.
        EXPECT_EQ(platform::absolute(WinPath(c.path), WinPath(c.base)).native(), c.result);
    }
}

}  // namespace
