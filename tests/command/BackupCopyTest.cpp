/*
 * Checks that a client-mode run copies each configuration file of the set into "Previous" under
 * the suffix given, and that it reports every copy or missing file. Each test writes its sources
 * with writeFile and runs the command through run(), or start() and finishWithin(). It then
 * compares the log or console text after withCheckedHeaders() has checked the time stamps and
 * replaced them. The cases cover sizes on either side of 8192-byte boundaries, permission bits,
 * whatever already stands at a copy's name, and a set of which no file exists.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"

namespace zft_test {
namespace {

class BackupCopyTest : public BackupFixture {
  protected:
    // create_directories makes both the configuration folder and "Previous" inside it, which is
    // where the sources, copies and log go.
    void SetUp() override { makePreviousDir(); }

    // The log text when every client file was copied: one header with the suffix, then one success
    // line per name in kClientFiles order. For example, ".old" first gives "zft.conf ->
    // zft.conf.old".
    std::string allCopied(const std::string& suffix) const {
        std::string lines = header("client", suffix.c_str());
        for (const std::string& name : kClientFiles) {
            lines += success(name, name + suffix);
        }
        return lines;
    }
};

TEST_F(BackupCopyTest, CopiesAreByteIdenticalAcrossBlockBoundariesWithTheSourcesPermissions) {
    struct Case {
        std::size_t size;
        unsigned mode;
        unsigned copyMode;  // the umask of the run is 022; set-id bits are dropped
    };
    // Sizes 8191, 8192 and 8193 fall just before, on and after one 8192-byte block; 1048577 spans
    // many blocks.
    const Case cases[] = {{0, 0600, 0600},       {1, 0640, 0640},    {8191, 0644, 0644},
                          {8192, 0755, 0755},    {8193, 0700, 0700}, {16384, 0666, 0644},
                          {1048577, 04755, 0755}};
    // There is one case per client file, so a change to kClientFiles must also extend this table.
    ASSERT_EQ(std::size(cases), kClientFiles.size());
    for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
        // Seed i gives each source its own bytes, so a copy made from the wrong source fails the
        // byte check.
        writeFile(config(kClientFiles[i]), patternBytes(cases[i].size, i), cases[i].mode);
        // An earlier, longer copy must be replaced whole, not overwritten in place.
        writeFile(previous(kClientFiles[i] + ".old"), patternBytes(cases[i].size + 9000, 99));
    }
    // Because an empty log already exists, the run writes its lines there and not on the console.
    writeFile(logPath(), "");

    const RunResult result = run({"c", ".old"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())), allCopied(".old"));
    std::vector<std::string> expectedNames = {"backup.log"};
    for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
        SCOPED_TRACE(kClientFiles[i]);
        const std::string copy = previous(kClientFiles[i] + ".old");
        EXPECT_EQ(readFile(copy), patternBytes(cases[i].size, i));
        EXPECT_EQ(fileMode(copy), cases[i].copyMode);
        expectedNames.push_back(kClientFiles[i] + ".old");
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    // expectedNames is sorted because listDir() answers sorted names. Any extra entry left by the
    // run breaks the equality.
    EXPECT_EQ(listDir(previousDir()), expectedNames);  // no temporary file stays behind
}

TEST_F(BackupCopyTest, WhateverStandsAtTheCopysNameBecomesTheCopy) {
    // Links planted at the copy's name point at this file, at outside.pipe or at outside.folder,
    // and each of these must be unchanged after the run.
    const std::string outside = drive_.root() + "/outside";
    writeFile(outside, "must not be written through a link");
    struct Case {
        const char* what;
        void (*make)(const std::string& copy, const std::string& outside);
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}},
        {"a file",
         [](const std::string& copy, const std::string&) { writeFile(copy, "earlier", 0600); }},
        {"a link to another file",
         [](const std::string& copy, const std::string& target) {
             ASSERT_EQ(::symlink(target.c_str(), copy.c_str()), 0);
         }},
        {"a link to nowhere",
         [](const std::string& copy, const std::string& target) {
             ASSERT_EQ(::symlink((target + ".missing").c_str(), copy.c_str()), 0);
         }},
        {"an empty folder", [](const std::string& copy,
                               const std::string&) { ASSERT_EQ(::mkdir(copy.c_str(), 0755), 0); }},
        // Nothing waits for a reader or a writer of a pipe, nor writes through a link.
        {"a pipe", [](const std::string& copy,
                      const std::string&) { ASSERT_EQ(::mkfifo(copy.c_str(), 0644), 0); }},
        {"a link to a pipe",
         [](const std::string& copy, const std::string& target) {
             ASSERT_EQ(::symlink((target + ".pipe").c_str(), copy.c_str()), 0);
         }},
        {"a link to a folder",
         [](const std::string& copy, const std::string& target) {
             ASSERT_EQ(::symlink((target + ".folder").c_str(), copy.c_str()), 0);
         }},
    };
    // These are the targets of the "link to a pipe" and "link to a folder" cases, made once for
    // all cases.
    ASSERT_EQ(::mkfifo((outside + ".pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((outside + ".folder").c_str(), 0755), 0);
    const std::string source = patternBytes(10000, 8);
    writeFile(config("zft.conf"), source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(logPath(), "");
        // Only zft.conf exists in the set, so every other client file is reported as not found.
        c.make(previous("zft.conf_1"), outside);

        // start() and finishWithin() are used instead of run(), so a run that blocks on a pipe is
        // stopped after 10 seconds and reported through overran, rather than hanging the test.
        const pid_t pid = start({"c", "_1"});
        const RunResult result = finishWithin(pid, std::chrono::seconds(10));

        ASSERT_FALSE(result.overran) << "the run waited on what stood at the copy's name";
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                  header("client", "_1") + success("zft.conf", "zft.conf_1") +
                      notFoundExcept(kClientFiles, "zft.conf"));
        struct stat info;
        // lstat() is used so that a link left at the name is seen as a link, not as its target.
        ASSERT_EQ(::lstat(previous("zft.conf_1").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(readFile(previous("zft.conf_1")), source);
        EXPECT_EQ(readFile(outside), "must not be written through a link");
        EXPECT_EQ(listDir(outside + ".folder"), std::vector<std::string>{});
        EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf_1"}));
        // Removing the copy gives the next case an empty name to plant on; the log is reset at the
        // top of the loop.
        ASSERT_EQ(::unlink(previous("zft.conf_1").c_str()), 0);
    }
}

class FileSetTest : public BackupFixture {};

TEST_F(FileSetTest, NothingToSaveWhenNoFileOfTheSetExists) {
    struct Case {
        const char* mode;
        const char* role;
        const std::vector<std::string>& files;
    };
    // The server set is run under mode "S" and the client set under "c".
    for (const Case& c : {Case{"c", "client", kClientFiles}, Case{"S", "server", kServerFiles}}) {
        SCOPED_TRACE(c.role);
        const std::vector<std::string> args = {c.mode};

        const RunResult result = run(args);

        EXPECT_EQ(result.exitCode, 0);
        // With no log, everything goes to standard output: the argument echo first, then a header
        // without a suffix, then one line per missing file.
        EXPECT_EQ(withCheckedHeaders(result.out),
                  echo(args) + header(c.role, nullptr) + notFoundExcept(c.files, ""));
        EXPECT_FALSE(existsNoFollow(configDir()));  // not even "Previous" is made
    }
}

}  // namespace
}  // namespace zft_test
