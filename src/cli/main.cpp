// qx-vantorix-cli: the upgrade engines for scripts, production lines and headless use.

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_command.h"
#include "cli/console.h"
#include "cli/screen_language.h"
#include "cli/stop_signals.h"
#include "core/text.h"
#include "core/version.h"

namespace qxv::cli {

namespace {

constexpr const char* kStartedWithoutConsoleText =
    "\nqx-vantorix-cli is a command line tool. Open a command prompt (cmd.exe or PowerShell)\n"
    "in this folder and run it there, for example:\n"
    "  qx-vantorix-cli.exe ports\n"
    "  qx-vantorix-cli.exe upgrade firmware.pkg --port COM3\n"
    "\n"
    "Press Enter to close this window.\n";

// Returns once a line has been entered (or the input has ended).
void WaitForEnter() {
    int c;
    do {
        c = std::getchar();
    } while (c != EOF && c != '\n');
}

struct Entry {
    const char* name;
    const char* description;
    CommandSetup setup;
};

std::multimap<int, Entry>& Registry() {
    static std::multimap<int, Entry> registry;
    return registry;
}

}  // namespace

bool RegisterCommand(int order, const char* name, const char* description, CommandSetup setup) {
    Registry().emplace(order, Entry{name, description, std::move(setup)});
    return true;
}

}  // namespace qxv::cli

int main(int argc, char** argv) {
    using namespace qxv::cli;
    // Texts follow the locale: its character set, and the system's own messages (strerror)
    // in its language. Numbers are written as scripts read them, in every locale.
#ifdef _WIN32
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
#else
    // Only the parts used: each is a file to load where the locale is not in an archive.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
#endif
    PrepareConsole();

    CLI::App app{"Upgrades the firmware of GNSS receiver boards from the command line.",
                 "qx-vantorix-cli"};
    app.require_subcommand(1);
    // Options are written -x and --name on every system: on Windows a leading slash is
    // a path (check /fw/x.pkg), never an option. The commands inherit this.
    app.allow_windows_style_options(false);
    // Given before or after the command.
    app.fallthrough();
    std::string language;
    app.add_option("--lang", language,
                   "Language of what is shown: zh (Chinese) or en (English); default: "
                   "QXV_LANG, then the locale, else Chinese. Run logs, records and JSON "
                   "events keep the Chinese texts.")
        ->check(CLI::IsMember({"zh", "en"}));
    app.set_version_flag("-V,--version", std::string("qx-vantorix-cli ") + QXV_VERSION);
    // A usage error may quote what was typed: its control bytes never reach the terminal.
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        std::string text = CLI::FailureMessage::simple(failed, error);
        std::string escaped;
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            escaped += qxv::EscapeUnprintable(std::string_view(text).substr(start, end - start));
            escaped += end < text.size() ? "\n" : "";
            start = end + 1;
        }
        return escaped;
    });
    app.footer(std::string("Exit codes: 0 success, 1 the upgrade failed, 2 usage error, refused "
                           "package or\nunusable file, ") +
               kStopExitStatusesText +
               ".\nRun 'qx-vantorix-cli COMMAND --help' for the options of a command.");

    std::vector<std::pair<CLI::App*, CommandRunner>> runners;
    for (auto& [order, entry] : Registry()) {
        CLI::App* sub = app.add_subcommand(entry.name, entry.description);
        runners.emplace_back(sub, entry.setup(*sub));
    }

    // UTF-8 arguments on every system (on Windows from the wide command line).
    std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    if (arguments.size() <= 1 && OwnsItsConsole()) {
        // Started by a double-click: the window closes with the program, so it shows what
        // the tool takes instead of a usage error, and stays until it has been read.
        std::fputs(app.help().c_str(), stdout);
        std::fputs(kStartedWithoutConsoleText, stdout);
        std::fflush(stdout);
        WaitForEnter();
        return kExitUsage;
    }

    try {
        std::vector<char*> pointers;
        for (std::string& argument : arguments) {
            pointers.push_back(argument.data());
        }
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    SetScreenLanguages(language);
    for (auto& [sub, run] : runners) {
        if (sub->parsed()) {
            return run();
        }
    }
    return kExitUsage;
}
