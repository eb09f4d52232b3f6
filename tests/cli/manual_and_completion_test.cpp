// The manual pages and the bash completion stay in step with what the programs take.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qxv {
namespace {

// Returns standard output only and drops the exit status. A command that could not be started
// gives an empty string, so callers check for content.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) {
        out.append(buf.data(), n);
    }
    ::pclose(pipe);
    return out;
}

// Every option word (-h, --port, ...) a help text names.
std::set<std::string> OptionsIn(const std::string& help) {
    std::set<std::string> options;
    // The dash must follow the start of the text, white space or a comma, so a hyphen inside a
    // word does not begin an option. The name ends at the first character that is no letter, digit
    // or hyphen: "--port=X" gives "--port".
    const std::regex word(R"((^|[\s,])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), word), end; it != end; ++it) {
        options.insert((*it)[2].str());
    }
    return options;
}

// The page's text without roff's font changes, and with its escaped hyphens as plain ones.
std::string ManualText(const std::string& program) {
    std::ifstream in(std::string(QXV_MAN_DIR) + "/" + program + ".1");
    std::stringstream text;
    text << in.rdbuf();
    // Font changes can stand inside or right beside an option, so they are cut out:
    // "\fB\-\-port\fR" becomes "\-\-port", and the next step makes it "--port".
    const std::string plain = std::regex_replace(text.str(), std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(plain, std::regex(R"(\\-)"), "-");
}

TEST(ManualPages, HoldEveryOptionOfEveryHelp) {
    const struct {
        const char* program;
        const char* path;
        std::vector<std::string> subcommands;
    } programs[] = {
        {"qx-vantorix-cli", QXV_CLI_PATH, {"", "upgrade", "check", "pack", "ports"}},
        {"qx-vantorix-sim", QXV_SIM_PATH, {"", "master", "slave", "tcp"}},
    };
    for (const auto& p : programs) {
        const std::string page = ManualText(p.program);
        ASSERT_FALSE(page.empty()) << p.program << ": no manual page";
        for (const std::string& sub : p.subcommands) {
            const std::string help = Output(std::string(p.path) + " " + sub + " --help");
            const std::set<std::string> options = OptionsIn(help);
            // A help call that printed nothing would leave the loop below with nothing to check,
            // and the test would pass.
            EXPECT_FALSE(options.empty()) << p.program << " " << sub;
            if (!sub.empty()) {
                // The name must fill a line of its own, as a heading's text does; a mention within
                // a sentence does not count.
                EXPECT_NE(page.find("\n" + sub + "\n"), std::string::npos)
                    << p.program << ": no section for " << sub;
            }
            for (const std::string& option : options) {
                // The characters around the option must not belong to a longer one: "--comm" is
                // not found in "--comm-baud", nor "-h" in "--help".
                const std::regex whole("(^|[^A-Za-z0-9-])" + option + "($|[^A-Za-z0-9-])");
                EXPECT_TRUE(std::regex_search(page, whole))
                    << p.program << " " << sub << ": " << option << " is not in the page";
            }
        }
    }
}

// What the completion offers for the words typed so far, as bash would ask it.
std::vector<std::string> Complete(const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& w : words) {
        array += " '" + w + "'";
    }
    const std::string tool = QXV_CLI_PATH;
    const std::string dir = tool.substr(0, tool.rfind('/'));
    // The tool's folder leads PATH, so a completion that calls the tool by name gets the built
    // one. COMP_CWORD is the index of the last word, the one being completed: for two words it is
    // 1.
    const std::string script = "PATH='" + dir + "':$PATH; shopt -s extglob; source '" +
                               QXV_COMPLETION + "'; COMP_WORDS=(" + array +
                               "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                               "; _qx_vantorix_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The quoted QXV delimiter keeps the outer shell from expanding $PATH and ${COMPREPLY[@]},
    // which only the inner bash may do.
    std::stringstream out(Output("bash -c \"$(cat <<'QXV'\n" + script + "\nQXV\n)\""));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        // With no candidates printf still prints one blank line, which is not an answer.
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(BashCompletion, AnswersSubcommandsAndTheirOptions) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(Complete({"qx-vantorix-cli", "up"}), Words{"upgrade"});
    EXPECT_EQ(Complete({"qx-vantorix-cli", "upgrade", "--p"}), Words{"--port"});
    EXPECT_EQ(Complete({"qx-vantorix-cli", "pack", "--comm"}), Words{"--comm-baud"});
    const Words checkOptions = Complete({"qx-vantorix-cli", "check", "-"});
    EXPECT_NE(std::find(checkOptions.begin(), checkOptions.end(), "--help"), checkOptions.end());
}

}  // namespace
}  // namespace qxv
