#pragma once

#include <string>

#include <sys/types.h>

namespace tesk_test {

// A child process whose folder of mapped files (/proc/<pid>/map_files) a process of the same
// user may list until hide() makes the child non-dumpable. From then on the kernel refuses to
// read that folder (EACCES), also through a directory stream that was opened before: a real
// failure of a directory iterator's advance.
class HidingProcess {
  public:
    HidingProcess();   // throws std::runtime_error when the child cannot start
    ~HidingProcess();  // ends and reaps the child

    // "/proc/<pid>", the folder that holds map_files.
    const std::string& procFolder() const { return procFolder_; }

    // Returns once the child is no longer dumpable; false when it did not answer.
    bool hide();

    HidingProcess(const HidingProcess&) = delete;
    HidingProcess& operator=(const HidingProcess&) = delete;

  private:
    void end();

    pid_t child_ = -1;
    int command_ = -1;  // one byte: hide; closed: end
    int answer_ = -1;   // one byte when ready and once hidden
    std::string procFolder_;
};

}  // namespace tesk_test
