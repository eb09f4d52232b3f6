/*
 * Runs an external program to completion and, on top of that, drives minisign to make key pairs
 * and signatures for tests. Both minisign helpers build an argument list, hand it to the runner
 * and report a non-zero exit as a non-fatal test failure that carries the captured output. Signing
 * needs the key files that key generation left on disk, so a key is made first and its record
 * passed on.
 */
#include "signing_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace qxv::test {

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    // A file takes the output instead of a pipe: the child can write any amount without blocking
    // while the parent sits in waitpid. It is read back by name after the wait, so the text is
    // complete and starts at offset zero.
    char outputName[] = "/tmp/qxv-signing-XXXXXX";
    const int outputFd = ::mkstemp(outputName);
    if (outputFd < 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    // These pointers borrow the strings in argv, which must outlive the spawn and hold at least
    // the program's name, since args[0] is what gets looked up.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ran = spawned == 0 && ::waitpid(pid, &status, 0) == pid;
    ::close(outputFd);
    if (output != nullptr) {
        std::ifstream in(outputName, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    ::unlink(outputName);
    // A child ended by a signal has no exit code and gives -1, like one that did not start.
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SigningKey MakeSigningKey(const std::string& folder, const std::string& name) {
    SigningKey key{folder + "/" + name + ".pub", folder + "/" + name + ".key", ""};
    std::string output;
    const int code = RunProgram(
        {"minisign", "-G", "-f", "-W", "-p", key.publicKeyFile, "-s", key.secretKeyFile}, &output);
    EXPECT_EQ(code, 0) << "minisign -G: " << output;
    std::ifstream in(key.publicKeyFile);
    std::string comment;
    std::getline(in, comment);
    const std::string prefix = "untrusted comment: minisign public key ";
    // rfind with position 0 matches at the start of the line only; the rest of the line after the
    // prefix becomes the id.
    if (comment.rfind(prefix, 0) == 0) {
        key.keyId = comment.substr(prefix.size());
    }
    EXPECT_FALSE(key.keyId.empty()) << comment;
    return key;
}

bool SignFile(const SigningKey& key, const std::string& file, const std::string& trustedComment,
              bool legacy, const std::string& signatureFile) {
    std::vector<std::string> argv = {
        "minisign", "-S",
        "-s",       key.secretKeyFile,
        "-m",       file,
        "-t",       trustedComment,
        "-x",       signatureFile.empty() ? file + ".minisig" : signatureFile};
    if (legacy) {
        argv.push_back("-l");
    }
    std::string output;
    const int code = RunProgram(argv, &output);
    EXPECT_EQ(code, 0) << "minisign -S: " << output;
    return code == 0;
}

}  // namespace qxv::test
