// The manual pages and the bash completion stay in step with what the programs take.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "package/product.h"
#include "session/wizard_flow.h"
#include "support/exit_statuses.h"

namespace qxv {
namespace {

// Runs a shell command and returns what it wrote to standard output. The exit status from pclose
// is dropped and a pipe that can't be opened gives an empty string, so callers have to check the
// text itself.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 4096> buf;
    size_t n;
    // Appends by length, so zero bytes in the output are kept and a short last block adds no
    // padding.
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) {
        out.append(buf.data(), n);
    }
    ::pclose(pipe);
    return out;
}

// Empty lines inside the text are kept, but a final newline adds no extra entry: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every option word (-h, --port, ...) a help text names.
std::set<std::string> OptionsIn(const std::string& help) {
    std::set<std::string> options;
    // The word must follow white space, a comma, an opening bracket or the start, so the hyphen
    // inside "low-latency" starts no option. Group 2 leaves that leading character out: "-h,
    // --help" yields "-h" and "--help".
    const std::regex word(R"((^|[\s,\[(])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), word), end; it != end; ++it) {
        options.insert((*it)[2].str());
    }
    return options;
}

std::string PagePath(const std::string& program) {
    return std::string(QXV_MAN_DIR) + "/" + program + ".1.gz";
}

// How man shows the installed page on an 80-column terminal, as plain text; with
// errors the formatter's complaints instead of the page. (man's system-call filter is
// off: some containers refuse the calls it sets the filter up with.)
std::string Rendered(const std::string& program, bool errors = false) {
    // The caller's man settings are removed and the locale and width fixed, because the tests
    // below compare exact headings, indentation and column counts. With -l, man reads the given
    // file instead of searching its path.
    const std::string man =
        "env -u MAN_KEEP_FORMATTING -u MANOPT -u MANROFFOPT MAN_DISABLE_SECCOMP=1 "
        "LC_ALL=C.UTF-8 MANWIDTH=80 man -l '" +
        PagePath(program) + "'";
    // The order of the redirections matters: standard error is first joined to the pipe, then
    // standard output alone is thrown away. The other way round, both would go to /dev/null and no
    // complaint would be seen.
    return Output(errors ? man + " 2>&1 >/dev/null" : man + " 2>/dev/null");
}

// Columns a line takes on a terminal (a wide character takes two).
int Columns(const std::string& line) {
    // Both mbstowcs and wcswidth go by the process-wide LC_CTYPE; in the default "C" locale, UTF-8
    // text would not be decoded as such.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Each wide character comes from at least one byte, so the byte count plus a terminator is
    // room enough.
    std::wstring wide(line.size() + 1, L'\0');
    const size_t n = std::mbstowcs(wide.data(), line.c_str(), wide.size());
    // Bytes that are not valid UTF-8 can't be measured, so the line counts one column per byte.
    if (n == static_cast<size_t>(-1)) {
        return static_cast<int>(line.size());
    }
    return ::wcswidth(wide.c_str(), n);
}

// The lines of one section of a rendered page, up to the next heading.
std::string Section(const std::string& page, const std::string& heading) {
    std::string body;
    bool inside = false;
    for (const std::string& line : Lines(page)) {
        // Body text is indented and blank lines belong to the body, so text in column 0 marks a
        // boundary. The page's own header and footer lines count as headings here too and close an
        // open section.
        const bool isHeading = !line.empty() && line[0] != ' ';
        if (isHeading) {
            // The whole line has to equal the heading; "OPTIONS AND FILES" would not open
            // "OPTIONS".
            inside = line == heading;
        } else if (inside) {
            body += line + "\n";
        }
    }
    return body;
}

// One row per manual page. The name picks the page, while path and subcommands are used to ask the
// program for its help.
struct Program {
    const char* name;
    const char* path;  // empty: the program reads no command line
    std::vector<std::string> subcommands;
};

// Without QXV_GUI_PATH the last row has an empty path: its page is still checked for compression
// and layout, but not against a help text.
const std::vector<Program>& Programs() {
    static const std::vector<Program> programs = {
        {"qx-vantorix-cli", QXV_CLI_PATH, {"upgrade", "check", "pack", "ports"}},
        {"qx-vantorix-sim", QXV_SIM_PATH, {"master", "slave", "tcp"}},
#ifdef QXV_GUI_PATH
        {"qx-vantorix", QXV_GUI_PATH, {}},
#else
        {"qx-vantorix", "", {}},
#endif
    };
    return programs;
}

TEST(ManualPages, AreCompressedReproducibly) {
    for (const Program& p : Programs()) {
        std::ifstream in(PagePath(p.name), std::ios::binary);
        const std::vector<unsigned char> head((std::istreambuf_iterator<char>(in)), {});
        // Ten bytes is the length of the fixed gzip header. A file that can't be opened reads as
        // empty and stops here, before the indexing below.
        ASSERT_GE(head.size(), 10u) << p.name << ": no compressed page";
        EXPECT_EQ(head[0], 0x1f) << p.name;
        EXPECT_EQ(head[1], 0x8b) << p.name;
        // No time stamp, no file name (gzip -n), best compression (-9).
        EXPECT_EQ(head[4] | head[5] | head[6] | head[7], 0) << p.name << ": a time stamp";
        // This flag bit announces a stored file name after the header, which would make the bytes
        // depend on what the source file was called.
        EXPECT_EQ(head[3] & 0x08, 0) << p.name << ": a file name";
        EXPECT_EQ(head[8], 2) << p.name << ": not gzip -9";
    }
}

TEST(ManualPages, HaveEverySectionWithinEightyColumns) {
    for (const Program& p : Programs()) {
        const std::string page = Rendered(p.name);
        ASSERT_FALSE(page.empty()) << p.name << ": man shows nothing";
        // Formats the page a second time, now keeping the complaints and discarding the text.
        EXPECT_EQ(Rendered(p.name, true), "") << p.name << ": the formatter complains";
        const std::vector<std::string> lines = Lines(page);
        for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                    "FILES", "EXAMPLES", "SEE ALSO"}) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), heading), lines.end())
                << p.name << ": no section " << heading;
        }
        for (const std::string& line : lines) {
            EXPECT_LE(Columns(line), 80) << p.name << ": " << line;
        }
        // A placeholder still in the page means the build did not fill in the version.
        EXPECT_EQ(page.find("@QXV_VERSION@"), std::string::npos) << p.name;
    }
}

// Compares in both directions: the options of each help must stand under OPTIONS, and long options
// under OPTIONS must occur in some help. The exit statuses must match as whole sets.
TEST(ManualPages, HoldEveryOptionAndExitStatusOfTheHelp) {
    for (const Program& p : Programs()) {
        if (std::string(p.path).empty()) {
            continue;
        }
        const std::string page = Rendered(p.name);
        ASSERT_FALSE(page.empty()) << p.name;
        const std::string options = Section(page, "OPTIONS");
        std::set<std::string> helped;
        std::vector<std::string> commands = p.subcommands;
        // The empty entry stands for the program without a subcommand, so its general help goes
        // through the same loop.
        commands.insert(commands.begin(), "");
        for (const std::string& sub : commands) {
            const std::string help = Output(std::string(p.path) + " " + sub + " --help");
            const std::set<std::string> subOptions = OptionsIn(help);
            EXPECT_FALSE(subOptions.empty()) << p.name << " " << sub;
            helped.insert(subOptions.begin(), subOptions.end());
            if (!sub.empty()) {
                // The name must fill a line of its own at an indent of three spaces, so a mention
                // in running text is not enough.
                EXPECT_NE(options.find("\n   " + sub + "\n"), std::string::npos)
                    << p.name << ": OPTIONS has no part for " << sub;
            }
            for (const std::string& option : subOptions) {
                // The boundary classes include the hyphen, so "-p" is not found inside "--port",
                // nor "--comm" inside "--comm-baud". Option words hold letters, digits and hyphens
                // alone, so they need no escaping.
                const std::regex whole("(^|[^A-Za-z0-9-])" + option + "($|[^A-Za-z0-9-])");
                EXPECT_TRUE(std::regex_search(options, whole))
                    << p.name << " " << sub << ": " << option << " is not under OPTIONS";
            }
        }
        // And OPTIONS names no long option that the program does not take.
        const std::regex longOption(R"((^|[^A-Za-z0-9-])(--[a-z][a-z0-9-]*))");
        // Has to run after the loop above, when the set holds the options of all subcommands.
        for (std::sregex_iterator it(options.begin(), options.end(), longOption), end; it != end;
             ++it) {
            EXPECT_TRUE(helped.count((*it)[2].str()))
                << p.name << ": OPTIONS names " << (*it)[2].str() << ", which no --help has";
        }

        // The statuses of the help's "Exit codes:" sentence, one tagged paragraph each.
        const std::set<int> helpCodes =
            test::ExitCodesSentence(Output(std::string(p.path) + " --help"));
        // Without this, a help with no codes and a page with no tags would compare equal below.
        EXPECT_FALSE(helpCodes.empty()) << p.name;
        std::set<int> pageCodes;
        const std::string exits = Section(page, "EXIT STATUS");
        // A tag is a number after exactly seven spaces and followed by one; a number indented
        // further is not taken as a status.
        const std::regex tag(R"((^|\n) {7}(\d+) )");
        for (std::sregex_iterator it(exits.begin(), exits.end(), tag), end; it != end; ++it) {
            pageCodes.insert(std::stoi((*it)[2].str()));
        }
        EXPECT_EQ(pageCodes, helpCodes) << p.name;
    }
}

// What the completion offers for the words typed so far, as bash would ask it.
std::vector<std::string> Complete(const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& w : words) {
        // The quotes keep an empty last word as an array element; unquoted it would vanish and
        // COMP_CWORD would point past the end. A word must not hold a single quote itself.
        array += " '" + w + "'";
    }
    const std::string tool = QXV_CLI_PATH;
    const std::string dir = tool.substr(0, tool.rfind('/'));
    // The tool's directory leads PATH, so a call by name finds the built program. extglob has to
    // be on before the script is sourced, because bash needs it while parsing such patterns. The
    // last word is the one being completed.
    const std::string script = "PATH='" + dir + "':$PATH; shopt -s extglob; source '" +
                               QXV_COMPLETION + "'; COMP_WORDS=(" + array +
                               "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                               "; _qx_vantorix_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    std::vector<std::string> lines;
    // The quoted here-document hands the script to bash unchanged; otherwise the shell that popen
    // starts would expand $PATH and COMPREPLY first.
    for (const std::string& line :
         Lines(Output("bash -c \"$(cat <<'QXV'\n" + script + "\nQXV\n)\""))) {
        // With an empty COMPREPLY, printf still prints one newline; dropping empty lines turns
        // that into an empty list.
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

using Words = std::vector<std::string>;

Words Texts(std::span<const int32_t> rates) {
    Words texts;
    for (const int32_t rate : rates) {
        texts.push_back(std::to_string(rate));
    }
    return texts;
}

TEST(BashCompletion, AnswersSubcommandsAndTheirOptions) {
    EXPECT_EQ(Complete({"qx-vantorix-cli", "up"}), Words{"upgrade"});
    // The order counts in these comparisons: the subcommands are expected sorted, not in the order
    // of the Programs table.
    EXPECT_EQ(Complete({"qx-vantorix-cli", ""}), (Words{"check", "pack", "ports", "upgrade"}));
    EXPECT_EQ(Complete({"qx-vantorix-cli", "upgrade", "--p"}), Words{"--port"});
    EXPECT_EQ(Complete({"qx-vantorix-cli", "pack", "--comm"}), Words{"--comm-baud"});
    const Words checkOptions = Complete({"qx-vantorix-cli", "check", "-"});
    EXPECT_NE(std::find(checkOptions.begin(), checkOptions.end(), "--help"), checkOptions.end());
    // The tool's own --lang follows a subcommand too; its --version does not.
    EXPECT_EQ(Complete({"qx-vantorix-cli", "upgrade", "--la"}), Words{"--lang"});
    EXPECT_EQ(Complete({"qx-vantorix-cli", "check", "--vers"}), Words{});
    // The value of an option of the tool itself is no subcommand.
    EXPECT_EQ(Complete({"qx-vantorix-cli", "--lang", "en", "up"}), Words{"upgrade"});
}

TEST(BashCompletion, OffersTheFixedValuesOfAnOption) {
    Words commWithDefault = Texts(CommRates());
    commWithDefault.insert(commWithDefault.begin(), "0");
    // Typed words leave out the program name, and the last one is what is being completed. A "1"
    // after --baud keeps 14400, 19200 and 115200, in the order of the rates and not of the text.
    const struct {
        Words typed;
        Words offered;
    } cases[] = {
        {{"upgrade", "--baud", ""}, Texts(CommRates())},
        {{"upgrade", "pkg", "--port", "COM1", "--baud", "1"}, {"14400", "19200", "115200"}},
        {{"upgrade", "pkg", "--download-baud", ""}, Texts(DownloadRates())},
        {{"pack", "--comm-baud", ""}, commWithDefault},
        {{"upgrade", "--lang", ""}, {"zh", "en"}},
        {{"--lang", ""}, {"zh", "en"}},
        {{"pack", "--product", "KC"}, {"KC6E9", "KC517", "KC626"}},
    };
    for (const auto& c : cases) {
        Words words = c.typed;
        words.insert(words.begin(), "qx-vantorix-cli");
        EXPECT_EQ(Complete(words), c.offered) << words[words.size() - 2] << " " << words.back();
    }

    // Every product offered is one the tool knows, and both families are there.
    std::set<int32_t> families;
    for (const std::string& name : Complete({"qx-vantorix-cli", "pack", "--product", ""})) {
        ProductInfo product;
        product.productName = name;
        EXPECT_NE(ClassifyProduct(product), kFamilyUnsupported) << name;
        families.insert(product.family);
    }
    // Fails if a family is missing, and also if no product was offered at all.
    EXPECT_EQ(families, (std::set<int32_t>{kFamilyMaster, kFamilySlave}));
}

}  // namespace
}  // namespace qxv
