#pragma once
// One of the built programs (the command line tool by default) as a child process in a folder of
// its own: standard output read line by line as it comes, standard error collected on the side.

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

namespace qxv::test {

class CliChild {
  public:
    // program: the command line tool, or another of the built programs (the simulator).
    // errFd: when not -1, the child's standard error (such as a pseudo-terminal's slave
    // side), which Err() then does not collect.
    CliChild(const std::string& dir, const std::vector<std::string>& args,
             const char* program = QXV_CLI_PATH, int errFd = -1);
    ~CliChild();  // kills a child that is still running
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    // The next line of standard output without its line feed; false at its end.
    bool ReadLine(std::string* line);
    // Every remaining line of standard output.
    std::vector<std::string> ReadRest();
    void Signal(int signal);
    // Waits for the child; its exit code (-1 when it did not exit normally).
    int Wait();
    const std::string& Err() const { return err_; }  // complete after Wait

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::thread errReader_;
    std::string err_;
    bool reaped_ = false;
    int code_ = -1;
};

}  // namespace qxv::test
