#pragma once
// What the package benchmarks share: a program run with its output dropped, and a signed
// package's stand-in, a slave-family package of random bytes.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "package/package_builder.h"

namespace qxv::bench {

// Runs argv (env added to this process's environment) with its output dropped; the wall
// time in seconds, or a negative one when it failed.
inline double RunProgram(std::vector<std::string> argv, const std::vector<std::string>& env = {}) {
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> envText(env);
    for (char** e = environ; *e != nullptr; ++e) {
        envText.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : envText) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    posix_spawn_file_actions_destroy(&actions);
    return ok ? seconds : -1;
}

// A slave-family package of mib MiB of random bytes at path.
inline void WriteRandomPackage(const std::string& path, size_t mib) {
    std::vector<uint8_t> image(mib << 20);
    std::mt19937_64 rng(42);
    for (size_t i = 0; i + 8 <= image.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(image.data() + i, &v, 8);
    }
    const std::vector<uint8_t> package = BuildSlavePackage("KC6E9", 0, image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(package.data()),
              static_cast<std::streamsize>(package.size()));
}

// WriteRandomPackage, then its signature beside it by minisign with the secret key
// key.key; false (said on stderr) when minisign fails.
inline bool WriteSignedPackage(const std::string& path, size_t mib, const std::string& key) {
    WriteRandomPackage(path, mib);
    if (RunProgram({"minisign", "-S", "-s", key + ".key", "-m", path}) < 0) {
        std::fprintf(stderr, "minisign -S failed\n");
        return false;
    }
    return true;
}

}  // namespace qxv::bench
