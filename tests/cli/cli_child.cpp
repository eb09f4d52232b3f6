/*
 * Forks a child that runs a program in a given folder and gives the parent its two outputs.
 * Standard output becomes a stdio stream read on the caller's thread, while a second thread drains
 * standard error into err_. That string has no lock, so it is settled only once Wait has joined
 * the thread. Wait reaps the child once and keeps its code for later calls; the destructor kills
 * and reaps only a child that Wait has not reaped.
 */
#include "cli/cli_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qxv::test {

CliChild::CliChild(const std::string& dir, const std::vector<std::string>& args,
                   const char* program, int errFd) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(errFd != -1 ? errFd : err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        if (chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    // The parent must drop its write ends, or neither reader would see end of file when the child
    // exits.
    close(out[1]);
    close(err[1]);
    out_ = fdopen(out[0], "r");
    errReader_ = std::thread([this, fd = err[0]] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            err_.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
    });
}

CliChild::~CliChild() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) {
        std::fclose(out_);
    }
    if (errReader_.joinable()) {
        errReader_.join();
    }
}

bool CliChild::ReadLine(std::string* line) {
    char* buffer = nullptr;
    size_t size = 0;
    const ssize_t n = getline(&buffer, &size, out_);
    if (n >= 0) {
        line->assign(buffer, static_cast<size_t>(n));
        if (!line->empty() && line->back() == '\n') {
            line->pop_back();
        }
    }
    std::free(buffer);
    return n >= 0;
}

std::vector<std::string> CliChild::ReadRest() {
    std::vector<std::string> lines;
    for (std::string line; ReadLine(&line);) {
        lines.push_back(line);
    }
    return lines;
}

void CliChild::Signal(int signal) {
    kill(pid_, signal);
}

int CliChild::Wait() {
    if (!reaped_ && pid_ > 0) {
        // Standard output is drained before waitpid, because a child blocked on a full pipe would
        // never exit.
        ReadRest();
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (errReader_.joinable()) {
            errReader_.join();
        }
    }
    return code_;
}

}  // namespace qxv::test
