#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"

namespace zft_test {
namespace {

class CommandLineTest : public BackupFixture {
  protected:
    // A machine that has run the command before: "Previous" with a log, one file of each
    // set present.
    void SetUp() override {
        makePreviousDir();
        writeFile(logPath(), kOldLog);
        writeFile(config("zft.conf"), kClientBytes);
        writeFile(config("zftd.conf"), kServerBytes);
    }

    const std::string kOldLog = "earlier run\r\n";
    const std::string kClientBytes = patternBytes(9000, 1);
    const std::string kServerBytes = patternBytes(100, 2);
};

TEST_F(CommandLineTest, WithoutArgumentsOnlyTheCountIsPrintedAndTheLogIsLeftAlone) {
    const std::string longLog(1048577, 'x');
    writeFile(logPath(), longLog);

    const RunResult result = run({});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "argc : 1\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(logPath()), longLog);
    EXPECT_FALSE(existsNoFollow(logPath() + ".1"));
}

TEST_F(CommandLineTest, ModeSelectsTheSetWithoutRegardToCase) {
    struct Case {
        std::string mode;
        const char* role;  // null: no set runs
    };
    const Case cases[] = {{"c", "client"}, {"C", "client"},     {"s", "server"}, {"S", "server"},
                          {"cc", nullptr}, {"client", nullptr}, {"", nullptr},   {"x", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode \"" + c.mode + "\"");
        writeFile(logPath(), kOldLog);
        std::string expectedLog = kOldLog;
        if (c.role && std::string(c.role) == "client") {
            expectedLog += header("client", ".old") + success("zft.conf", "zft.conf.old") +
                           notFoundExcept(kClientFiles, "zft.conf");
        } else if (c.role) {
            expectedLog += header("server", ".old") + success("zftd.conf", "zftd.conf.old") +
                           notFoundExcept(kServerFiles, "zftd.conf");
        }
        const std::vector<std::string> args = {c.mode, ".old"};

        const RunResult result = run(args);

        EXPECT_EQ(result.exitCode, c.role ? 0 : 1);
        EXPECT_EQ(result.out, echo(args) + loggerEnabled());
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())), expectedLog);
        const bool client = c.role && std::string(c.role) == "client";
        const bool server = c.role && !client;
        EXPECT_EQ(existsNoFollow(previous("zft.conf.old")), client);
        EXPECT_EQ(existsNoFollow(previous("zftd.conf.old")), server);
        if (client) {
            EXPECT_EQ(readFile(previous("zft.conf.old")), kClientBytes);
        }
        if (server) {
            EXPECT_EQ(readFile(previous("zftd.conf.old")), kServerBytes);
        }
        ::unlink(previous("zft.conf.old").c_str());
        ::unlink(previous("zftd.conf.old").c_str());
    }
}

TEST_F(CommandLineTest, SuffixFormsNameTheCopy) {
    struct Case {
        std::vector<std::string> args;
        const char* suffix;  // as the header shows it; null: the form without a suffix
        std::string copyName;
    };
    const Case cases[] = {
        {{"c"}, nullptr, "zft.conf"},
        {{"c", ""}, "", "zft.conf"},
        {{"c", "_1"}, "_1", "zft.conf_1"},
        // The printable characters next to the refused ones are kept.
        {{"c", " ~"}, " ~", "zft.conf ~"},
        // A fourth argument is neither echoed nor used.
        {{"c", ".bak", "extra"}, ".bak", "zft.conf.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("argument count " + std::to_string(c.args.size()));
        writeFile(logPath(), "");

        const RunResult result = run(c.args);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, echo(c.args) + loggerEnabled());
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                  header("client", c.suffix) + success("zft.conf", c.copyName) +
                      notFoundExcept(kClientFiles, "zft.conf"));
        EXPECT_EQ(readFile(previous(c.copyName)), kClientBytes);
        EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", c.copyName}));
        ::unlink(previous(c.copyName).c_str());
    }
}

TEST_F(CommandLineTest, SuffixWithSeparatorOrControlCharacterIsRefusedBeforeTheLogIsTouched) {
    const std::string longLog(1048577, 'x');
    writeFile(logPath(), longLog);
    writeFile(previous("keep"), "earlier");
    // A control character would forge lines of the log or hide in the copy's name.
    const std::string suffixes[] = {
        "\\x",
        "a/b",
        "/",
        "..\\..\\zft.conf",
        "a\nb",
        "\t",
        "x\x7F",
        "\r",
        "\x01",
        "\x1F",
        ".old\nbackup as client : forged",
        // C1 controls; U+0085 is NEXT LINE.
        "\u0080",
        ".old\u0085backup as client : forged",
        "x\u009F",
    };
    for (const std::string& suffix : suffixes) {
        SCOPED_TRACE("suffix " + suffix);
        const std::vector<std::string> args = {"c", suffix};

        const RunResult result = run(args);

        // The suffix is echoed as it stands; the console writes a line feed as CR LF, and a
        // C1 control (0xC2 and then its Latin-1 byte in UTF-8) as that byte.
        const std::string shown = std::regex_replace(
            std::regex_replace(suffix, std::regex("\n"), "\r\n"), std::regex("\xC2"), "");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, echo({"c", shown}));
        EXPECT_EQ(result.err, "Invalid suffix : " + shown + ".\r\n");
        EXPECT_EQ(readFile(logPath()), longLog);
        EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "keep"}));
        EXPECT_EQ(listDir(configDir()),
                  (std::vector<std::string>{"Previous", "zft.conf", "zftd.conf"}));
    }
}

TEST_F(CommandLineTest, UnitsAbove255BecomeQuestionMarksInEchoAndLog) {
    // U+00A0, the first unit after the C1 controls, and U+00E9 stay one Latin-1 byte each;
    // U+20AC cannot and is written as '?'.
    const std::string suffix = "\xC2\xA0\xC3\xA9\xE2\x82\xAC";
    const std::vector<std::string> args = {"c", suffix};

    const RunResult result = run(args);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "argc : 3\r\nargv[0] : " + CommandRunner::executable() +
                              "\r\nargv[1] : c\r\nargv[2] : \xA0\xE9?\r\n" + loggerEnabled());
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
              kOldLog + header("client", "\xA0\xE9?") + success("zft.conf", "zft.conf\xA0\xE9?") +
                  notFoundExcept(kClientFiles, "zft.conf"));
    // The file name itself keeps every character.
    EXPECT_EQ(readFile(previous("zft.conf" + suffix)), kClientBytes);
}

TEST_F(CommandLineTest, BytesThatAreNotUtf8SurviveIntoTheCopysName) {
    // A lone 0xFF is no character: it travels as an escape, prints as '?', and names the
    // copy with the same byte.
    const std::string suffix = "\xFF.old";

    const RunResult result = run({"c", suffix});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
              kOldLog + header("client", "?.old") + success("zft.conf", "zft.conf?.old") +
                  notFoundExcept(kClientFiles, "zft.conf"));
    EXPECT_EQ(readFile(previous("zft.conf" + suffix)), kClientBytes);
}

}  // namespace
}  // namespace zft_test
