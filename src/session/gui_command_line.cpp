#include "session/gui_command_line.h"

#include <string_view>

namespace qxv {

GuiInfoRequest GuiInfoRequested(std::span<const std::string> arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--lang") {
            ++i;
        } else if (argument == "-h" || argument == "--help") {
            return GuiInfoRequest::kHelp;
        } else if (argument == "-V" || argument == "--version") {
            return GuiInfoRequest::kVersion;
        }
    }
    return GuiInfoRequest::kNone;
}

std::string GuiHelpText(bool userLogFolder) {
    std::string text =
        "Upgrades the firmware of GNSS receiver boards: a wizard, then the upgrade window.\n"
        "Usage: qx-vantorix [OPTIONS]\n"
        "\n"
        "Options:\n"
        "  -h,--help                   Print this help message and exit\n"
        "  -V,--version                Print the version and exit\n"
        "  --lang zh|en                Language of the wizard and the window: zh (Chinese)\n"
        "                              or en (English); default: QXV_LANG, then the\n"
        "                              locale, else Chinese. The run log keeps the Chinese\n"
        "                              texts.\n";
    if (userLogFolder) {
        text +=
            "  --user-log-folder           Write the run log in the per-user log folder\n"
            "                              ($XDG_STATE_HOME/qx-vantorix) instead of the\n"
            "                              folder the program is started from\n";
    }
    text +=
        "\n"
        "Exit code: 0 once the program has ended (whether an upgrade succeeded is shown in\n"
        "the window and written to the run log).\n";
    return text;
}

std::string GuiVersionText(const std::string& version) {
    return "qx-vantorix " + version + "\n";
}

}  // namespace qxv
