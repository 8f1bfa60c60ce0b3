/*
 * Tests the folder listing of a file object. resetIterator starts a listing, with an optional
 * filter. hasNext fetches one accepted entry ahead and keeps it. next hands that entry out as a
 * new object that the caller owns. skipRemainingEntries ends the listing but leaves a fetched
 * entry waiting. Each test gets a fixture that builds a small tree on a mapped drive. Failures
 * that need lost permissions, too few descriptors or a hiding process run through runUnprivileged;
 * their check returns a failure text, which is empty when all went as expected.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "library/io/TeskFileFilter.h"
#include "library/rt/TeskException.h"
#include "library/rt/TeskIllegalStateException.h"
#include "library/rt/TeskSecurityException.h"
#include "library/rt/TeskStdException.h"
#include "platform/ErrorNumbers.h"
#include "tests/support/AddressSanitizer.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/HidingProcess.h"
#include "tests/support/Unprivileged.h"

namespace {

using tesk::io::TeskFile;
using FilePtr = std::unique_ptr<TeskFile>;
using Names = std::set<std::wstring>;

// The source that every exception checked in this file must report as its origin.
const std::wstring kWhere = L"tesk::io::TeskFile";
// Opening words of a failed reset's message; checkRefusedReset adds " with a filter" when one was
// passed, then ". (", the path and the error part.
const std::wstring kResetFailed = L"A security error occurred in resetting directory iterator";

std::string narrow(const std::wstring& text) {
    // Converts each wide character to a char on its own, which keeps the ASCII paths and messages
    // of these tests readable in traces.
    return std::string(text.begin(), text.end());
}

// Remembers what it was asked and keeps every name but the rejected ones.
class RecordingFilter : public tesk::io::TeskFileFilter {
  public:
    // With the defaults it accepts every name; rejectAll turns down every name, whatever rejected
    // holds.
    explicit RecordingFilter(Names rejected = {}, bool rejectAll = false)
        : rejected_(std::move(rejected)), rejectAll_(rejectAll) {}

    // Records every call before deciding, so tests can count how often the iterator asked,
    // rejected names included.
    bool accept(const TeskFile* directory, const std::wstring& name) override {
        directories.push_back(directory);
        names.push_back(name);
        return !rejectAll_ && rejected_.count(name) == 0;
    }

    // The object passed in as the folder, in call order; tests compare these with the iterating
    // object's address.
    std::vector<const TeskFile*> directories;
    std::vector<std::wstring> names;

  private:
    Names rejected_;
    bool rejectAll_;
};

// Hands out entries until next() answers null; the names of what it got.
Names drain(TeskFile& directory) {
    Names names;
    // next returns an object the caller owns or null at the end; FilePtr frees each entry after
    // its name is taken.
    while (FilePtr entry{directory.next()}) {
        names.insert(entry->getName());
    }
    return names;
}

// Runs call, expecting the idle-state exception with the given line.
void expectIdle(const std::function<void()>& call, int line) {
    // Any exception other than the idle-state one escapes, and gtest fails the test for it.
    try {
        call();
        // Reached only when call returned normally.
        ADD_FAILURE() << "no exception, line " << line;
    } catch (const tesk::_rt::TeskIllegalStateException& e) {
        EXPECT_EQ(kWhere, e.getWhere());
        // hasNext, next and skipRemainingEntries each report their own source line, so the line
        // tells which check threw.
        EXPECT_EQ(line, e.getLine());
        EXPECT_EQ(L"", e.getMessage());
    }
}

// Each test gets a fresh DriveMapping, so paths such as C:\dir resolve to native paths under it.
// SetUp builds C:\dir holding a.txt and sub, an empty folder and a plain file.
class DirectoryIterationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        makeFolder(L"C:\\dir");
        makeFile(L"C:\\dir\\a.txt");
        makeFolder(L"C:\\dir\\sub");
        makeFolder(L"C:\\empty");
        makeFile(L"C:\\file.txt");
    }
    void makeFile(const std::wstring& path) {
        tesk_test::DriveMapping::writeFile(drive.nativePath(path), "x");
    }
    // mkdir's mode is narrowed by the umask, so chmod sets the exact mode afterwards; a failed
    // ASSERT only leaves this helper.
    void makeFolder(const std::wstring& path, mode_t mode = 0755) {
        const std::string native = drive.nativePath(path);
        ASSERT_EQ(0, ::mkdir(native.c_str(), mode)) << native;
        ASSERT_EQ(0, ::chmod(native.c_str(), mode)) << native;
    }

    tesk_test::DriveMapping drive;
    // The two entries of C:\dir, the only names a full listing of it may yield.
    const Names all{L"a.txt", L"sub"};
};

// Before any reset, all three calls throw. Two rounds show that a refused call leaves the object
// as idle as before, and a reset then lists normally.
TEST_F(DirectoryIterationTest, IdleObjectRefusesToIterate) {
    FilePtr directory{TeskFile::create(L"C:\\dir")};
    for (int round = 0; round < 2; ++round) {
        expectIdle([&] { directory->hasNext(); }, 1646);
        expectIdle([&] { directory->next(); }, 1666);
        expectIdle([&] { directory->skipRemainingEntries(); }, 1387);
    }
    directory->resetIterator();
    EXPECT_EQ(all, drain(*directory));
}

// Each object that next() hands out is a separate, idle file object named by the joined path.
TEST_F(DirectoryIterationTest, TwoEntriesThenNothing) {
    // prefix is what an entry's path should carry before its name. A trailing backslash is not
    // doubled, and a forward slash in the folder path is kept before the added backslash.
    struct Case {
        const wchar_t* folder;
        const wchar_t* prefix;  // of each entry's path
    };
    const Case cases[] = {
        {L"C:\\dir", L"C:\\dir\\"},
        {L"C:\\dir\\", L"C:\\dir\\"},
        {L"C:/dir", L"C:/dir\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.folder));
        FilePtr directory{TeskFile::create(c.folder)};
        directory->resetIterator();
        std::vector<FilePtr> entries;
        // Each raw pointer goes straight into the vector, which takes ownership.
        while (TeskFile* entry = directory->next()) {
            entries.emplace_back(entry);
        }
        ASSERT_EQ(2u, entries.size());
        Names names;
        for (const FilePtr& entry : entries) {
            names.insert(entry->getName());
            EXPECT_EQ(c.prefix + entry->getName(), entry->getPath());
            // An entry is a new object that was never reset itself.
            expectIdle([&] { entry->hasNext(); }, 1646);
        }
        EXPECT_EQ(all, names);
        // Once the end is reached it stays reached: repeated calls neither throw nor restart.
        for (int round = 0; round < 3; ++round) {
            EXPECT_FALSE(directory->hasNext());
            EXPECT_EQ(nullptr, directory->next());
        }
    }
}

// While the path names no folder, nothing is handed out, but what was fetched ahead waits.
TEST_F(DirectoryIterationTest, PendingEntryWaitsWhileTheFolderIsAway) {
    // The native path behind the mapping, which rename needs.
    const std::string native = drive.nativePath(L"C:\\dir");
    FilePtr directory{TeskFile::create(L"C:\\dir")};
    directory->resetIterator();
    // This fetches one entry ahead and keeps it in the object.
    ASSERT_TRUE(directory->hasNext());
    ASSERT_EQ(0, ::rename(native.c_str(), (native + ".away").c_str()));
    // With the folder renamed away, even the fetched entry is withheld; once the folder is back,
    // drain yields it together with the other one.
    EXPECT_FALSE(directory->hasNext());
    EXPECT_EQ(nullptr, directory->next());
    ASSERT_EQ(0, ::rename((native + ".away").c_str(), native.c_str()));
    EXPECT_EQ(all, drain(*directory));
}

// An empty folder, a plain file and a missing path all reset without throwing. Each then yields
// nothing, answers true to skipRemainingEntries and never asks the filter.
TEST_F(DirectoryIterationTest, NothingToHandOut) {
    struct Case {
        const wchar_t* path;
        const char* what;
    };
    const Case cases[] = {
        {L"C:\\empty", "an empty folder"},
        {L"C:\\file.txt", "a file"},
        {L"C:\\missing", "a missing path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingFilter filter;
        FilePtr object{TeskFile::create(c.path)};
        object->resetIterator(&filter);
        for (int round = 0; round < 2; ++round) {
            EXPECT_FALSE(object->hasNext());
            EXPECT_EQ(nullptr, object->next());
            EXPECT_TRUE(object->skipRemainingEntries());
        }
        EXPECT_TRUE(filter.names.empty());
    }
}

// The filter receives the bare name and the iterating object itself, and rejected names are
// consumed.
TEST_F(DirectoryIterationTest, FilterSeesBareNamesAndDecides) {
    struct Case {
        const char* what;
        Names rejected;
        bool rejectAll;
        Names expected;
    };
    const Case cases[] = {
        {"keeps all", {}, false, {L"a.txt", L"sub"}},
        {"rejects one", {L"a.txt"}, false, {L"sub"}},
        {"rejects all", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingFilter filter(c.rejected, c.rejectAll);
        FilePtr directory{TeskFile::create(L"C:\\dir")};
        directory->resetIterator(&filter);
        // hasNext moves past rejected names, so it answers false only when every name is rejected.
        EXPECT_EQ(!c.expected.empty(), directory->hasNext());
        EXPECT_EQ(c.expected, drain(*directory));
        EXPECT_EQ(all, Names(filter.names.begin(), filter.names.end()));
        // Each name is asked about exactly once, although hasNext and then drain both walk the
        // listing.
        EXPECT_EQ(2u, filter.names.size());
        for (const TeskFile* seen : filter.directories) {
            EXPECT_EQ(directory.get(), seen);
        }
    }
}

// A second hasNext reuses the fetched entry instead of asking the filter again, and next hands
// that entry out first.
TEST_F(DirectoryIterationTest, HasNextLooksAheadOnce) {
    RecordingFilter filter;
    FilePtr directory{TeskFile::create(L"C:\\dir")};
    directory->resetIterator(&filter);
    EXPECT_TRUE(directory->hasNext());
    EXPECT_TRUE(directory->hasNext());
    ASSERT_EQ(1u, filter.names.size());
    FilePtr first{directory->next()};
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(filter.names[0], first->getName());
    FilePtr second{directory->next()};
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(all, (Names{first->getName(), second->getName()}));
    EXPECT_EQ(nullptr, directory->next());
}

TEST_F(DirectoryIterationTest, SkipRemainingEntriesKeepsTheLookAhead) {
    RecordingFilter filter;
    FilePtr directory{TeskFile::create(L"C:\\dir")};
    directory->resetIterator(&filter);
    ASSERT_TRUE(directory->hasNext());
    // Skipping ends the listing but keeps the entry hasNext already fetched.
    EXPECT_TRUE(directory->skipRemainingEntries());
    EXPECT_EQ(1u, filter.names.size());  // skipping asks no filter
    FilePtr pending{directory->next()};
    ASSERT_NE(nullptr, pending);
    EXPECT_EQ(filter.names[0], pending->getName());
    EXPECT_EQ(nullptr, directory->next());
    EXPECT_FALSE(directory->hasNext());

    // After a fresh reset nothing has been fetched yet, so skipping leaves next nothing to hand
    // out.
    directory->resetIterator();
    EXPECT_TRUE(directory->skipRemainingEntries());
    EXPECT_EQ(nullptr, directory->next());
}

// A new reset starts over, drops the entry fetched ahead and the earlier filter.
TEST_F(DirectoryIterationTest, SecondResetStartsOver) {
    RecordingFilter rejectAll({}, true);
    FilePtr directory{TeskFile::create(L"C:\\dir")};
    directory->resetIterator();
    ASSERT_TRUE(directory->hasNext());
    // The entry fetched under the first reset is dropped; under the new filter both names are
    // asked about and rejected.
    directory->resetIterator(&rejectAll);
    EXPECT_EQ(Names{}, drain(*directory));
    // The third reset has no filter, so rejectAll is asked no more and its count stays 2.
    directory->resetIterator();
    EXPECT_EQ(all, drain(*directory));
    EXPECT_EQ(2u, rejectAll.names.size());
}

// The filter runs after the iterator has moved on: the entry it threw for is gone.
TEST_F(DirectoryIterationTest, FilterExceptionPassesAndDropsThatEntry) {
    // Throws for the first name it is asked about and accepts every name after that.
    class ThrowingFilter : public tesk::io::TeskFileFilter {
      public:
        bool accept(const TeskFile*, const std::wstring& name) override {
            if (thrown.empty()) {
                thrown = name;
                throw std::runtime_error("filter failed");
            }
            return true;
        }
        std::wstring thrown;
    } filter;
    FilePtr directory{TeskFile::create(L"C:\\dir")};
    directory->resetIterator(&filter);
    // The filter's exception reaches the caller of hasNext unchanged.
    EXPECT_THROW(directory->hasNext(), std::runtime_error);
    // Iteration goes on after the throw; only the other entry is left.
    const Names rest = drain(*directory);
    ASSERT_EQ(1u, rest.size());
    EXPECT_EQ(0u, rest.count(filter.thrown));
}

TEST_F(DirectoryIterationTest, EntriesOutliveTheirDirectory) {
    // A raw pointer, because the folder object is deleted partway through.
    auto* directory = TeskFile::create(L"C:\\dir");
    directory->resetIterator();
    FilePtr taken{directory->next()};
    ASSERT_NE(nullptr, taken);
    // Deleting the folder object with an entry pending inside must not affect an entry already
    // handed out.
    ASSERT_TRUE(directory->hasNext());  // a second entry now pending inside
    delete directory;
    const std::wstring name = taken->getName();
    // The handed-out entry keeps its own full path after the folder object is gone.
    EXPECT_EQ(L"C:\\dir\\" + name, taken->getPath());
    EXPECT_TRUE(taken->exists(false));
}

TEST_F(DirectoryIterationTest, CloneOfIteratingObjectIsIdle) {
    FilePtr directory{TeskFile::create(L"C:\\dir")};
    directory->resetIterator();
    ASSERT_TRUE(directory->hasNext());
    // A clone starts idle, and the original goes on listing, including its fetched entry.
    FilePtr copy{directory->clone()};
    expectIdle([&] { copy->hasNext(); }, 1646);
    EXPECT_EQ(all, drain(*directory));
}

// What a failed reset threw, as text that a child process can hand back; "" when all was as
// expected. The filter, when there is one, must not be asked.
std::string checkRefusedReset(TeskFile& directory, RecordingFilter* filter, int line,
                              const std::wstring& errorPart) {
    // The message is checked only for this beginning and a closing ").". For C:\closed without a
    // filter the beginning is kResetFailed + ". (C:\closed, error=5, ".
    const std::wstring expected = kResetFailed + (filter ? L" with a filter" : L"") + L". (" +
                                  directory.getPath() + L", " + errorPart;
    try {
        if (filter) {
            directory.resetIterator(filter);
        } else {
            directory.resetIterator();
        }
        return "no exception";
    } catch (const tesk::_rt::TeskException& e) {
        // The expected line also chooses the type: 1423 must be a security exception, and any
        // other line a standard one.
        const bool typeMatches =
            line == 1423 ? dynamic_cast<const tesk::_rt::TeskSecurityException*>(&e) != nullptr
                         : dynamic_cast<const tesk::_rt::TeskStdException*>(&e) != nullptr;
        const std::wstring& message = e.getMessage();
        if (!typeMatches || e.getWhere() != kWhere || e.getLine() != line ||
            message.compare(0, expected.size(), expected) != 0 ||
            message.compare(message.size() - 2, 2, L").") != 0) {
            return "got line " + std::to_string(e.getLine()) + ": " + narrow(message);
        }
    }
    // Reached after a matching exception; any filter passed must not have been asked.
    return !filter || filter->names.empty() ? "" : "the filter was asked";
}

// Empty when hasNext still throws the idle-state exception; any other exception escapes to the
// caller.
std::string checkStillIdle(TeskFile& object) {
    try {
        object.hasNext();
        return "iterating after a failed reset";
    } catch (const tesk::_rt::TeskIllegalStateException&) {
        return "";
    }
}

TEST_F(DirectoryIterationTest, AccessDeniedResetThrowsSecurity) {
    // The folder and its file are made before the folder's mode drops to 0, and an unprivileged
    // child cannot then open it.
    makeFolder(L"C:\\closed");
    makeFile(L"C:\\closed\\secret.txt");
    ASSERT_EQ(0, ::chmod(drive.nativePath(L"C:\\closed").c_str(), 0));
    for (const bool withFilter : {false, true}) {
        SCOPED_TRACE(withFilter ? "with a filter" : "without a filter");
        std::string failure;
        const int status = tesk_test::runUnprivileged(
            [withFilter](std::string& out) {
                FilePtr closed{TeskFile::create(L"C:\\closed")};
                RecordingFilter filter;
                out =
                    checkRefusedReset(*closed, withFilter ? &filter : nullptr, 1423, L"error=5, ");
                if (out.empty()) {
                    out = checkStillIdle(*closed);
                }
                // The exit status tells pass or fail, and out carries the reason back.
                return out.empty() ? 0 : 1;
            },
            failure);
        EXPECT_EQ(0, status) << failure;
    }
}

// Out of file descriptors, the folder is still a folder but cannot be opened: any number but 5
// is the standard failure, under the same opening words. Everything the check needs is made
// before the descriptors run out.
TEST_F(DirectoryIterationTest, OtherResetFailureThrowsStd) {
#if TESK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer runtime checks memory through a pipe, which a process out of "
                    "file descriptors cannot make";
#endif
    // The expected number comes from the platform's own errno mapping for EMFILE rather than being
    // written here.
    const std::wstring errorPart =
        L"error=" + std::to_wstring(platform::windowsErrorFromErrno(EMFILE)) + L", ";
    for (const bool withFilter : {false, true}) {
        SCOPED_TRACE(withFilter ? "with a filter" : "without a filter");
        std::string failure;
        const int status = tesk_test::runUnprivileged(
            [withFilter, &errorPart](std::string& out) {
                FilePtr directory{TeskFile::create(L"C:\\dir")};
                RecordingFilter filter;
                directory->resetIterator();
                // Fetching ahead before the descriptors run out gives the failed reset an entry
                // that it must drop.
                if (!directory->hasNext()) {
                    out = "no entry to look ahead at";
                    return 1;
                }
                // A low descriptor limit keeps the dup loop below short.
                const rlimit few = {32, 32};
                if (::setrlimit(RLIMIT_NOFILE, &few) != 0) {
                    out = "cannot limit file descriptors";
                    return 1;
                }
                // Duplicates descriptor 0 until no descriptor is free.
                while (::dup(0) >= 0) {
                }
                // The loop must have ended because the table is full, not for some other reason.
                if (errno != EMFILE) {
                    out = "dup failed otherwise";
                    return 1;
                }
                out =
                    checkRefusedReset(*directory, withFilter ? &filter : nullptr, 1428, errorPart);
                // Still iterating, but the failed reset dropped what was fetched ahead.
                if (out.empty() && (directory->hasNext() || directory->next() != nullptr)) {
                    out = "an entry survived the failed reset";
                }
                return out.empty() ? 0 : 1;
            },
            failure);
        EXPECT_EQ(0, status) << failure;
    }
}

// The reset asks the object itself whether its path is a folder. Told yes for a path that is
// none, it fails to open it: not-found numbers too are the standard failure, not a quiet end.
TEST_F(DirectoryIterationTest, NotFoundResetThrowsStd) {
    // Claims to be a folder whatever its path, so the reset tries to open paths that do not exist.
    class AlwaysFolder : public TeskFile {
      public:
        using TeskFile::TeskFile;
        bool isDirectory(bool) const override { return true; }
    };
    // A search in a folder that is not there finds no path (3), as on Windows.
    for (const wchar_t* path : {L"C:\\missing", L"C:\\no\\such"}) {
        for (const bool withFilter : {false, true}) {
            SCOPED_TRACE(narrow(path) + (withFilter ? " with a filter" : ""));
            AlwaysFolder object(path);
            RecordingFilter filter;
            EXPECT_EQ(
                "", checkRefusedReset(object, withFilter ? &filter : nullptr, 1428, L"error=3, "));
            EXPECT_EQ("", checkStillIdle(object));
        }
    }
}

// Iterates P:\\map_files of a process that hides itself once the iteration has begun; the
// folder is still there, but reading on is refused. What advancing threw, as "<category>
// <number>"; 77 when the folder cannot be listed here.
int advancePastHiding(const std::function<void(TeskFile&)>& advance, std::string& out) {
    // The guard restores the environment when this function returns, after the drive P mapping has
    // served the listing.
    tesk_test::HidingProcess process;
    tesk_test::EnvironmentGuard environment;
    environment.set("TESK_DRIVE_P", process.procFolder());
    FilePtr folder{TeskFile::create(L"P:\\map_files")};
    try {
        folder->resetIterator();
    } catch (const tesk::_rt::TeskException& e) {
        out = "cannot list " + process.procFolder() + "/map_files: " + narrow(e.getMessage());
        // 77 tells the caller to skip, since this system does not let the folder be listed.
        return 77;
    }
    // The listing must already have yielded an entry before the process hides, so the failure
    // comes from advancing, not from the reset.
    if (!folder->hasNext() || !process.hide()) {
        out = "nothing to list, or the process did not hide";
        return 1;
    }
    try {
        advance(*folder);
        out = "no exception";
    } catch (const boost::filesystem::filesystem_error& e) {
        // Error categories are compared by address, since each category is a single object; the
        // platform's category is printed as "windows".
        const bool windows = &e.code().category() == &platform::windowsCategory();
        out = std::string(windows ? "windows" : e.code().category().name()) + " " +
              std::to_string(e.code().value());
    } catch (const tesk::_rt::TeskException& e) {
        out = "TeskException " + narrow(e.getMessage());
    }
    // Returns 0 whatever advancing did; the caller judges the outcome text.
    return 0;
}

TEST_F(DirectoryIterationTest, FailedAdvanceReachesTheCallerAsFilesystemError) {
    const struct {
        const char* label;
        std::function<void(TeskFile&)> advance;
    } cases[] = {
        {"next", [](TeskFile& folder) { drain(folder); }},
        {"skipRemainingEntries", [](TeskFile& folder) { folder.skipRemainingEntries(); }},
    };
    for (const auto& c : cases) {
        std::string outcome;
        const int status = tesk_test::runUnprivileged(
            [&c](std::string& out) { return advancePastHiding(c.advance, out); }, outcome);
        // GTEST_SKIP returns from the test, so one skip ends both cases.
        if (status == 77) {
            GTEST_SKIP() << outcome;
        }
        ASSERT_EQ(status, 0) << c.label << ": " << outcome;
        // Both ways of advancing must surface the same error, number 5 in the platform category.
        EXPECT_EQ(outcome, "windows 5") << c.label;
    }
}

}  // namespace
