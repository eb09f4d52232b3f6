// qx-vantorix asked for its help or its version answers on standard output and ends,
// with no display needed, no window opened and no run log written.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "support/temp_dir.h"

namespace qxv {
namespace {

struct GuiRun {
    int status = -1;
    std::string output;
};

// The program in dir, its home there too; display "": none at all.
GuiRun RunGui(const std::string& args, const test::TempDir& dir, const std::string& display) {
    const std::string env = display.empty()
                                ? "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
                                : "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=" + display;
    // A window that opened would wait for its operator: the time-out ends it (124).
    const std::string command = "cd '" + dir.path().string() +
                                "' && HOME=. XDG_STATE_HOME= " + env + " timeout 30 " +
                                QXV_GUI_PATH + " " + args + " 2>&1";
    GuiRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(GuiProgram, AnswersHelpAndVersionWithoutADisplayAWindowOrARunLog) {
    const std::regex help(
        "Upgrades [^\\n]*\\nUsage: qx-vantorix \\[OPTIONS\\][\\s\\S]*--lang zh\\|en[\\s\\S]*"
        "--user-log-folder[\\s\\S]*Exit code: 0 [\\s\\S]*");
    const std::regex version("qx-vantorix [0-9]+\\.[0-9]+\\.[0-9]+\n");
    const struct {
        const char* args;
        const std::regex& says;
    } cases[] = {
        {"--help", help},           {"-h", help},
        {"--lang en --help", help}, {"--user-log-folder --help", help},
        {"--version", version},     {"-V", version},
        {"--lang zh -V", version},
    };
    for (const char* display : {"", "offscreen"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.args) + ", display '" + display + "'");
            test::TempDir dir;
            const GuiRun run = RunGui(c.args, dir, display);
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(std::regex_match(run.output, c.says)) << run.output;
            // No run log, no log folder: nothing at all was written.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        }
    }
}

}  // namespace
}  // namespace qxv
