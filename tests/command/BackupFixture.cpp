/*
 * Native paths under the test's own drive root, thin forwards to CommandRunner for starting and
 * finishing runs, and builders of the exact CR LF lines the command prints. The line builders name
 * files by the Windows path "C:\..." that the command shows, while configDir() and its siblings
 * give the native location of the same files under drive_.root(). withCheckedHeaders() checks each
 * time stamp in a run's text against the current UTC time and replaces it with "<time>", so a
 * whole output can be compared with a sum of header(), success() and notFound() strings. The free
 * helpers write, read, list and generate files for the tests.
 */
#include "tests/command/BackupFixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "tests/command/FaultInjection.h"
#include "tests/support/ProcessWatch.h"

namespace zft_test {

namespace fs = boost::filesystem;

const std::vector<std::string> BackupFixture::kClientFiles = {
    "zft.conf", "zrm.conf", "zft-ls.conf", "zmkdir.conf", "zpwd.conf", "zmv.conf", "zln.conf"};
const std::vector<std::string> BackupFixture::kServerFiles = {"zftd.conf", "users", "passwd"};

namespace {

std::string crlf(const std::string& text) {
    return text + "\r\n";
}

// A number of the header: decimal without leading zeros.
bool isPlainNumber(const std::string& digits) {
    // digits is never empty here, because the regex group is [0-9]+. "0" alone passes, while "07"
    // fails.
    return digits == "0" || digits[0] != '0';
}

}  // namespace

// runner_ uses drive_ and scratch_, which works only because both are declared before runner_,
// since members are initialized in declaration order.
BackupFixture::BackupFixture() : runner_(drive_.root(), scratch_.path()) {}

std::string BackupFixture::configDir() const {
    return drive_.root() + "/ProgramData/Varnholt/ZFT Tools";
}
std::string BackupFixture::previousDir() const {
    return configDir() + "/Previous";
}
std::string BackupFixture::logPath() const {
    return previous("backup.log");
}

void BackupFixture::makeConfigDir() const {
    fs::create_directories(configDir());
}
void BackupFixture::makePreviousDir() const {
    fs::create_directories(previousDir());
}

RunResult BackupFixture::run(const std::vector<std::string>& args, bool unprivileged) const {
    return unprivileged ? runner_.runUnprivileged(args) : runner_.run(args);
}
RunResult BackupFixture::run(const std::vector<std::string>& args,
                             const RunConditions& conditions) const {
    return runner_.run(args, conditions);
}
pid_t BackupFixture::start(const std::vector<std::string>& args,
                           const RunConditions& conditions) const {
    return runner_.start(args, conditions);
}
RunResult BackupFixture::finish(pid_t pid) const {
    return runner_.finish(pid);
}
RunResult BackupFixture::finishWithin(pid_t pid, std::chrono::milliseconds limit) const {
    return runner_.finishWithin(pid, limit);
}
pid_t BackupFixture::startStoppedAt(const std::vector<std::string>& args, const std::string& faults,
                                    const RunConditions& conditions) const {
    // The injection object lives only across start(), so it is destroyed before the wait and
    // before any later start.
    pid_t pid = -1;
    {
        const FaultInjection injection(faults);
        pid = start(args, conditions);
    }
    if (tesk_test::stopsWithin(pid, std::chrono::seconds(30))) {
        return pid;
    }
    ::kill(pid, SIGKILL);  // not reaped yet: the number is still the run's
    // finish() reaps the killed run, so no zombie stays behind, and supplies its exit code for the
    // failure message.
    const RunResult result = finish(pid);
    ADD_FAILURE() << "the run did not stop at " << faults << "; exit " << result.exitCode;
    return -1;
}

std::string BackupFixture::echo(const std::vector<std::string>& args) {
    // argc counts the program name, so {"c", ".old"} gives "argc : 3". With no arguments, only
    // this line is printed.
    std::string text = crlf("argc : " + std::to_string(args.size() + 1));
    if (args.empty()) {
        return text;
    }
    text += crlf("argv[0] : " + CommandRunner::executable());
    // At most two arguments are echoed: argv[1] and argv[2]. A third is not.
    for (std::size_t i = 0; i < args.size() && i < 2; ++i) {
        text += crlf("argv[" + std::to_string(i + 1) + "] : " + args[i]);
    }
    return text;
}

std::string BackupFixture::loggerEnabled() {
    return crlf("Logger enabled : " + winCopy("backup.log"));
}

std::string BackupFixture::header(const std::string& role, const char* suffix) {
    // header("client", ".old") gives "backup as client : <time>.UTC, suffix=.old" plus CR LF. A
    // null suffix drops the ", suffix=" part.
    return crlf("backup as " + role + " : <time>.UTC" +
                (suffix ? ", suffix=" + std::string(suffix) : std::string()));
}

std::string BackupFixture::winConfig(const std::string& name) {
    return "C:\\ProgramData\\Varnholt\\ZFT Tools\\" + name;
}
std::string BackupFixture::winCopy(const std::string& name) {
    return winConfig("Previous\\" + name);
}
std::string BackupFixture::notFound(const std::string& name) {
    return crlf("Backup target was not found : " + winConfig(name) + ".");
}
std::string BackupFixture::success(const std::string& name, const std::string& copyName) {
    return crlf("Backup successfull : " + winConfig(name) + " -> " + winCopy(copyName) + ".");
}
std::string BackupFixture::failed(const std::string& name, int code) {
    return crlf(winConfig(name) + " failed : " + std::to_string(code) + ".");
}
// present names the one file that exists. An empty present keeps a line for every name.
std::string BackupFixture::notFoundExcept(const std::vector<std::string>& names,
                                          const std::string& present) {
    std::string text;
    for (const std::string& name : names) {
        if (name != present) {
            text += notFound(name);
        }
    }
    return text;
}

std::string BackupFixture::withCheckedHeaders(const std::string& text) {
    // Groups 2 to 7 are year, month, day, hour, minute and second. Groups 1 and 8 are kept around
    // "<time>".
    static const std::regex kHeader(
        "(backup as (?:client|server) : )([0-9]+)/([0-9]+)/([0-9]+) ([0-9]+):([0-9]+):([0-9]+)"
        "(\\.UTC)");
    std::string result;
    std::string rest = text;
    std::smatch match;
    // Each search continues on the suffix of the previous match, so every header in a log written
    // by several runs is checked.
    while (std::regex_search(rest, match, kHeader)) {
        std::tm fields{};
        int* targets[] = {&fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                          &fields.tm_hour, &fields.tm_min, &fields.tm_sec};
        for (int i = 0; i < 6; ++i) {
            const std::string digits = match[i + 2].str();
            EXPECT_TRUE(isPlainNumber(digits)) << "leading zero in " << match[0];
            *targets[i] = std::atoi(digits.c_str());
        }
        // struct tm counts years from 1900 and months from 0, so the fields are shifted before
        // timegm() reads them as UTC.
        fields.tm_year -= 1900;
        fields.tm_mon -= 1;
        const std::time_t stamped = ::timegm(&fields);
        // The clock the command reads: time() may lag behind it by a tick.
        const std::time_t now =
            std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        EXPECT_LE(stamped, now) << match[0];
        // The stamp must lie within the last 10 seconds, neither later than now nor older.
        EXPECT_GE(stamped, now - 10) << match[0] << " is not the current UTC time";
        result += match.prefix().str() + match[1].str() + "<time>" + match[8].str();
        rest = match.suffix().str();
    }
    return result + rest;
}

void writeFile(const std::string& path, const std::string& bytes, unsigned mode) {
    tesk_test::DriveMapping::writeFile(path, bytes);
    // chmod() is not subject to the umask, so the file ends with exactly the mode given, set-id
    // bits included.
    if (::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("chmod failed: " + path);
    }
}

unsigned fileMode(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    // lstat() reports a link's own mode. The mask drops the type bits and keeps the permission and
    // set-id bits.
    return info.st_mode & 07777;
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    boost::system::error_code error;
    // An error on opening or stepping ends the loop quietly, so a missing folder lists as empty.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Gives deterministic bytes: the same size and seed always yield the same string. Each byte comes
// from the upper bits of a state advanced by a linear congruential step.
std::string patternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Seed 0 starts at state 1 rather than 0.
    unsigned state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

}  // namespace zft_test
