#include "platform/HeldFolder.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/DriveMap.h"
#include "platform/Stream.h"
#include "tests/support/CurrentDirectoryGuard.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/NobodysLink.h"
#include "tests/support/Unprivileged.h"

namespace {

using platform::HeldFolder;
using State = HeldFolder::State;
using tesk_test::DriveMapping;
using tesk_test::existsNoFollow;

bool createThroughPath(const std::wstring& path) {
    platform::Stream* stream = platform::Stream::openDenyWrite(path, "w");
    return stream && stream->close() == 0;
}

std::string narrow(const wchar_t* text) {
    return std::string(text, text + std::wcslen(text));
}

// Moves the folder away and puts a new one at its name: what the held folder's paths must
// not reach.
void replaceFolder(const std::string& folder) {
    ASSERT_EQ(::rename(folder.c_str(), (folder + ".moved").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
}

// While the folder is held, its paths reach it even after another folder has taken its name,
// however the held path is spelled; the drive's root, too.
TEST(HeldFolderTest, PathsInsideReachTheHeldFolderWhateverTakesItsName) {
    struct Case {
        const wchar_t* held;
        const wchar_t* folder;  // the folder the held path names
    };
    const Case cases[] = {
        {L"C:\\dir", L"C:\\dir"},
        {L"C:\\dir\\", L"C:\\dir"},
        {L"C:/dir//", L"C:\\dir"},
        {L"C:\\", L"C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.held));
        const DriveMapping drive;
        drive.makeDirectory(L"C:\\dir");
        const std::string beside = drive.makeDirectory(L"C:\\dirx");
        const std::string folder =
            c.folder == std::wstring(L"C:\\") ? drive.root() : drive.nativePath(c.folder);
        const std::wstring inside = std::wstring(c.folder) + (c.folder[3] ? L"\\" : L"") + L"in";
        {
            const HeldFolder held(c.held);
            ASSERT_EQ(held.state(), State::held);
            replaceFolder(folder);

            ASSERT_TRUE(createThroughPath(inside));
            EXPECT_TRUE(existsNoFollow(folder + ".moved/in"));
            EXPECT_FALSE(existsNoFollow(folder + "/in"));
            if (c.folder[3]) {
                ASSERT_TRUE(createThroughPath(L"C:\\dirx\\beside"));
                EXPECT_TRUE(existsNoFollow(beside + "/beside"));
            }
        }
        ASSERT_TRUE(createThroughPath(inside));
        EXPECT_TRUE(existsNoFollow(folder + "/in"));
        if (!c.folder[3]) {
            std::filesystem::remove_all(folder + ".moved");
        }
    }
}

// A hold inside another still holds once the outer one is let go.
TEST(HeldFolderTest, HoldInsideAnotherOutlivesIt) {
    const DriveMapping drive;
    drive.makeDirectory(L"C:\\outer\\inner");
    const std::string inner = drive.nativePath(L"C:\\outer\\inner");
    auto outer = std::make_unique<HeldFolder>(L"C:\\outer");
    const HeldFolder held(L"C:\\outer\\inner");
    ASSERT_EQ(held.state(), State::held);
    outer.reset();
    replaceFolder(inner);

    ASSERT_TRUE(createThroughPath(L"C:\\outer\\inner\\in"));
    EXPECT_TRUE(existsNoFollow(inner + ".moved/in"));
    EXPECT_FALSE(existsNoFollow(inner + "/in"));
}

// No later path could be matched with a relative one: such a hold says it holds nothing.
TEST(HeldFolderTest, RelativePathIsNotHeld) {
    const DriveMapping drive;
    drive.makeDirectory(L"C:\\dir");
    const tesk_test::CurrentDirectoryGuard guard;
    ASSERT_EQ(::chdir(drive.root().c_str()), 0);
    EXPECT_EQ(HeldFolder(L"dir").state(), State::notHeld);
    EXPECT_EQ(HeldFolder(L"C:\\dir").state(), State::held);
}

// A hold belongs to its thread: another thread's paths below the folder keep their names,
// while the holding thread's reach the folder.
TEST(HeldFolderTest, HoldTurnsOnlyTheHoldingThreadsPaths) {
    const DriveMapping drive;
    drive.makeDirectory(L"C:\\dir");
    const std::string named = drive.nativePath(L"C:\\dir\\x");
    std::atomic<bool> holding{true};
    std::atomic<int> turned{0};
    std::thread other([&] {
        while (holding) {
            std::string native;
            if (platform::toNativePath(L"C:\\dir\\x", native) != 0 || native != named) {
                ++turned;
            }
        }
    });
    int heldElsewhere = 0;
    for (int round = 0; round < 2000; ++round) {
        const HeldFolder held(L"C:\\dir");
        std::string native;
        if (held.state() != State::held || platform::toNativePath(L"C:\\dir\\x", native) != 0 ||
            native == named) {
            ++heldElsewhere;
        }
    }
    holding = false;
    other.join();
    EXPECT_EQ(turned.load(), 0) << "the other thread's path was turned to the held folder";
    EXPECT_EQ(heldElsewhere, 0) << "the holding thread's path kept its name";
}

// A tree of links in a folder anyone may write, owned by root. Links are the runner's own
// unless made by the account nobody.
class HeldFolderLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shared_ = drive_.makeDirectory(L"C:\\shared");
        target_ = drive_.makeDirectory(L"C:\\target");
        ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    }

    void link(const std::string& to, const std::string& name, bool byNobody = false) const {
        const std::string at = shared_ + "/" + name;
        ASSERT_TRUE(byNobody ? tesk_test::makeNobodysLink(to, at)
                             : ::symlink(to.c_str(), at.c_str()) == 0);
    }

    static State stateOf(const std::string& name) {
        return HeldFolder(L"C:\\shared\\" + std::wstring(name.begin(), name.end())).state();
    }

    DriveMapping drive_;
    std::string shared_;
    std::string target_;
};

// Links of the runner, however they chain, lead to the folder; a file or nothing at the name
// holds nothing; a chain longer than the kernel follows is refused as a link.
TEST_F(HeldFolderLinkTest, RunnersLinksAreFollowedUpToTheKernelsLimit) {
    drive_.makeFile(L"C:\\shared\\file");
    link(target_, "mine");
    link("mine", "chain0");
    for (int i = 1; i <= 40; ++i) {
        link("chain" + std::to_string(i - 1), "chain" + std::to_string(i));
    }
    link("../shared/./mine", "relative");
    link(shared_ + "/file", "toFile");
    struct Case {
        const char* name;
        State state;
    };
    const Case cases[] = {
        {"mine", State::held},           {"relative", State::held},
        {"chain38", State::held},         // 40 links in all
        {"chain39", State::refusedLink},  // 41
        {"file", State::notHeld},        {"toFile", State::notHeld},
        {"missing", State::notHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stateOf(c.name), c.state);
    }
}

// Every link on the way is checked, not only the one at the name: a link of another account
// behind the runner's own, inside an absolute target or at its end is refused, and so is
// one in a folder that account owns.
TEST_F(HeldFolderLinkTest, LinkOfAnotherAccountAnywhereOnTheWayIsRefused) {
    if (!tesk_test::isRoot()) {
        GTEST_SKIP() << "needs root: links that another account owns";
    }
    link(target_, "theirs", /*byNobody=*/true);
    link("theirs", "mineToTheirs");
    link(shared_ + "/theirs/.", "throughTheirs");
    link(shared_ + "/theirs", "endsInTheirs");
    link(target_, "mine");
    struct Case {
        const char* name;
        State state;
    };
    const Case cases[] = {
        {"theirs", State::refusedLink},
        {"mineToTheirs", State::refusedLink},
        {"throughTheirs", State::refusedLink},
        {"endsInTheirs", State::refusedLink},
        {"mine", State::held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stateOf(c.name), c.state);
    }
    // The owner of the folder that holds the link is no exception.
    ASSERT_EQ(::chown(shared_.c_str(), tesk_test::kNobody, tesk_test::kNobody), 0);
    EXPECT_EQ(stateOf("theirs"), State::refusedLink);
}

constexpr int kRefused = 77;

// In a child whose /proc is an empty folder, or one where a link at every /proc/self/fd/N
// leads elsewhere: the held folder is still reached, and only while its name leads to it.
TEST(HeldFolderTest, HoldsWithoutThisProcessesProc) {
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "links planted in /proc/self/fd" : "an empty /proc");
        const DriveMapping drive;
        const std::string dir = drive.makeDirectory(L"C:\\dir");
        const std::string elsewhere = drive.makeDirectory(L"C:\\elsewhere");
        for (const std::string& folder : {drive.root(), dir, elsewhere}) {
            ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        }
        const int result = tesk_test::runUnprivileged([&] {
            if (tesk_test::enterOwnMountNamespace() != 0 ||
                tesk_test::coverProc(planted ? elsewhere.c_str() : nullptr) != 0) {
                return kRefused;
            }
            const HeldFolder held(L"C:\\dir");
            if (held.state() != State::held) {
                return 1;
            }
            if (!createThroughPath(L"C:\\dir\\before")) {
                return 2;
            }
            if (::rename(dir.c_str(), (dir + ".moved").c_str()) != 0 ||
                ::mkdir(dir.c_str(), 0777) != 0) {
                return 3;
            }
            // Its name now leads to another folder: nothing is done there.
            return createThroughPath(L"C:\\dir\\after") ? 4 : 0;
        });
        if (result == kRefused) {
            GTEST_SKIP() << "needs a mount namespace of its own, which this machine refuses";
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(existsNoFollow(dir + ".moved/before"));
        EXPECT_FALSE(existsNoFollow(dir + "/after"));
        EXPECT_FALSE(existsNoFollow(dir + ".moved/after"));
        EXPECT_FALSE(existsNoFollow(elsewhere + "/before"));
        EXPECT_FALSE(existsNoFollow(elsewhere + "/after"));
    }
}

}  // namespace
