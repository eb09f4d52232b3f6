/*
 * Station profile text is turned into upgrade options and back, with CLI11 and the command line's
 * own option definitions as the judge of every setting. Reading checks each line alone, so a
 * refusal can name its line, then parses all the settings together to fill the profile. Writing
 * builds the whole text first, paths made relative to the profile's folder, and hands it to
 * ReplaceProfileFile. The --station option lifts the command line's need for a package and a
 * target, and OpenStationOption refuses upgrade options given beside it.
 */
#include "session/station_profile.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "core/file_path.h"
#include "core/text.h"
#include "session/station_profile_file.h"

namespace qxv {

namespace {

// PACKAGE and link must match the names AddUpgradeOptions defines: CLI11's get_option and
// get_option_group throw for a name they do not find.
constexpr char kPackageName[] = "package";
constexpr char kPackageOption[] = "PACKAGE";
constexpr char kLockedName[] = "locked";
constexpr char kLinkGroup[] = "link";

// Used in both directions: these values are resolved against the folder on reading and made
// relative to it on writing. A path option left out here would be kept exactly as typed.
bool IsPathSetting(const std::string& name) {
    return name == kPackageName || name == "trust" || name == "log-dir" || name == "report";
}

// Strips spaces and tabs only. The result points into the caller's text, which must outlive it.
std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Lifts the command line's requirements of a package and a target.
void NeedNoTarget(CLI::Option* package, CLI::App* link) {
    package->required(false);
    // In CLI11 a maximum of 0 means no upper limit, so this allows none of the group's options as
    // well as several.
    link->require_option(0, 0);
}

// The upgrade options, as the command line defines them, and the profile's own setting.
struct ProfileOptions {
    // The options are bound to profile's fields, so parsing app fills profile in place and the two
    // must live together.
    CLI::App app{"station profile"};
    StationProfile profile;
    // To be run after a successful parse and before profile is copied out.
    std::function<void()> noteGiven;

    // With oneSettingAlone a lone "baud = 115200" parses without the package and target that a
    // full command line needs.
    explicit ProfileOptions(bool oneSettingAlone) {
        noteGiven = AddUpgradeOptions(app, profile.options);
        app.add_flag("--locked", profile.locked);
        if (oneSettingAlone) {
            NeedNoTarget(app.get_option(kPackageOption), app.get_option_group(kLinkGroup));
        }
    }
};

// A setting as the command line's words.
void AddWords(const std::string& name, const std::string& value, std::vector<std::string>* words) {
    // After "--" CLI11 takes every word as positional, so a package file whose name starts with a
    // dash is not read as an option. The package must therefore be the last setting added.
    if (name == kPackageName) {
        words->push_back("--");
        words->push_back(value);
    } else if (value.empty()) {
        // An empty value goes as a word of its own, so that the option still receives one.
        words->push_back("--" + name);
        words->push_back(value);
    } else {
        // Joined by "=", a value starting with a dash stays with its option, and a flag can take
        // one: "locked = true" becomes "--locked=true".
        words->push_back("--" + name + "=" + value);
    }
}

bool Parse(CLI::App& app, std::vector<std::string> words, std::string* problem) {
    std::reverse(words.begin(), words.end());  // as CLI11 takes them
    try {
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        *problem = e.what();
        return false;
    }
    return true;
}

std::string FromFolder(const std::string& folder, const std::string& value) {
    return PathToUtf8((PathFromUtf8(folder) / PathFromUtf8(value)).lexically_normal());
}

// The reverse of FromFolder, worked out on the path text without following links: with folder
// /st/a, /st/a/fw/x.pkg becomes "fw/x.pkg".
std::string IntoFolder(const std::string& folder, const std::string& value) {
    const std::filesystem::path absolute = PathFromUtf8(AbsolutePath(value)).lexically_normal();
    const std::filesystem::path relative =
        absolute.lexically_relative(PathFromUtf8(folder).lexically_normal());
    // Empty means no relative path exists, as between two Windows drives; a leading ".." means the
    // file lies outside the folder. Both are kept absolute.
    if (relative.empty() || *relative.begin() == "..") {
        return PathToUtf8(absolute);
    }
    // The generic form uses forward slashes, so a profile written on Windows also reads on other
    // systems.
    const std::u8string text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

// For a path setting, value is already resolved against the profile's folder.
struct Line {
    int number = 0;
    std::string name;
    std::string value;
};

// One "name = value" line (trimmed, not a comment), checked alone by the definitions;
// false with *why. setOn: the line each name was set on so far.
bool ReadSetting(std::string_view line, int number, const std::string& folder,
                 std::map<std::string, int>& setOn, Line* setting, std::string* why) {
    // Only the first "=" splits the line, so a value may contain more of them: "port = a=b" gives
    // the value "a=b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        *why = "not \"name = value\": '" + EscapeUnprintable(line) + "'";
        return false;
    }
    *setting = Line{number, std::string(Trimmed(line.substr(0, equals))),
                    std::string(Trimmed(line.substr(equals + 1)))};
    const std::string& name = setting->name;
    // A fresh parser for each line keeps earlier settings from influencing this check; what it
    // parses is thrown away.
    ProfileOptions alone(true);
    const CLI::Option* option = name == kPackageName ? alone.app.get_option(kPackageOption)
                                                     : alone.app.get_option_no_throw("--" + name);
    // The help option is found by the lookup too but is no setting, and names are written without
    // their dashes.
    if (option == nullptr || option == alone.app.get_help_ptr() || name.find_first_of("-=") == 0) {
        *why = "unknown setting '" + EscapeUnprintable(name) + "'";
        return false;
    }
    const bool repeatable = option->get_items_expected_max() > 1;
    if (!repeatable && setOn.count(name) != 0) {
        *why = Format("'%s' is set already on line %d", name.c_str(), setOn[name]);
        return false;
    }
    setOn[name] = number;
    // An expected maximum of 0 marks a flag. It must say true or false, since an empty word after
    // a flag would not be taken as its value.
    if (setting->value.empty() && (name == kPackageName || option->get_items_expected_max() == 0)) {
        *why = name == kPackageName ? "'package' needs the package's file"
                                    : Format("'%s' needs a value: true or false", name.c_str());
        return false;
    }
    // An empty path stays empty; joined to the folder it would become the folder itself.
    if (IsPathSetting(name) && !setting->value.empty()) {
        setting->value = FromFolder(folder, setting->value);
    }
    std::vector<std::string> words;
    AddWords(name, setting->value, &words);
    return Parse(alone.app, words, why);
}

// The settings of the text, each checked alone; false with *problem naming the line.
bool ReadLines(std::string_view text, const std::string& folder, std::vector<Line>* lines,
               std::string* problem) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);  // a byte order mark, as some editors write
    }
    std::map<std::string, int> setOn;
    int number = 0;
    std::istringstream in{std::string(text)};
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        // The file is read in binary, so lines ending in CR LF still carry the CR here.
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        std::string why;
        const std::string_view line = Trimmed(raw);
        Line setting;
        // The order matters: encoding is checked on every line, comments included, then the first
        // line must equal the header exactly, untrimmed. Good lines continue the loop; whatever
        // falls out of this chain is a refusal with why filled in.
        if (SanitizeUtf8(raw) != raw) {
            why = "not UTF-8 text";
        } else if (number == 1 && raw != kStationProfileHeader) {
            why = Format("not a station profile of this version (the first line is not \"%s\")",
                         kStationProfileHeader);
        } else if (number == 1 || line.empty() || line.front() == '#') {
            continue;
        } else if (ReadSetting(line, number, folder, setOn, &setting, &why)) {
            lines->push_back(std::move(setting));
            continue;
        }
        *problem = Format("line %d: %s", number, why.c_str());
        return false;
    }
    if (number == 0) {
        *problem = "empty, not a station profile";
        return false;
    }
    // The single-line checks lift the requirements, so missing settings are caught here, in the
    // profile's own terms rather than the command line's.
    if (setOn.count(kPackageName) == 0) {
        *problem = "no 'package' setting (the station's package)";
        return false;
    }
    if (setOn.count("port") == 0 && setOn.count("tcp") == 0) {
        *problem = "no 'port' or 'tcp' setting (the station's boards)";
        return false;
    }
    return true;
}

}  // namespace

// The caller's profile is assigned only at the end, so a refused text leaves it unchanged.
bool ParseStationProfile(std::string_view text, const std::string& folder, StationProfile* profile,
                         std::string* problem) {
    std::vector<Line> lines;
    if (!ReadLines(text, folder, &lines, problem)) {
        return false;
    }
    // Together, as the command line takes them.
    ProfileOptions all(false);
    std::vector<std::string> words;
    for (const Line& line : lines) {
        if (line.name != kPackageName) {
            AddWords(line.name, line.value, &words);
        }
    }
    // The package goes last because its "--" would turn any option after it into a positional
    // word.
    for (const Line& line : lines) {
        if (line.name == kPackageName) {
            AddWords(line.name, line.value, &words);
        }
    }
    if (!Parse(all.app, words, problem)) {
        return false;
    }
    all.noteGiven();
    *profile = all.profile;
    return true;
}

std::string ProfileFolder(const std::string& path) {
    return PathToUtf8(PathFromUtf8(AbsolutePath(path)).parent_path());
}

bool ReadStationProfile(const std::string& path, StationProfile* profile, std::string* problem) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::ostringstream text;
    // An empty file sets the fail state on text, not on in, so it passes the check below and is
    // refused by the parser as empty.
    if (in) {
        text << in.rdbuf();
    }
    if (!in || in.bad()) {
        *problem = Format("cannot read the station profile %s: %s", EscapeUnprintable(path).c_str(),
                          ProfileFileError().c_str());
        return false;
    }
    std::string why;
    if (!ParseStationProfile(text.str(), ProfileFolder(path), profile, &why)) {
        *problem = Format("station profile %s: %s", EscapeUnprintable(path).c_str(), why.c_str());
        return false;
    }
    return true;
}

bool StationProfileText(const StationProfile& profile, const std::string& folder, std::string* text,
                        std::string* problem) {
    const UpgradeOptions& o = profile.options;
    std::vector<std::pair<std::string, std::string>> settings;
    const auto add = [&settings](const char* name, const std::string& value) {
        settings.emplace_back(name, value);
    };
    const auto word = [](bool value) { return std::string(value ? "true" : "false"); };
    add(kLockedName, word(profile.locked));
    add(kPackageName, o.package);
    for (const std::string& port : o.ports) {
        add("port", port);
    }
    for (const std::string& tcp : o.tcps) {
        add("tcp", tcp);
    }
    // A speed that was not given is left out, so that reading the profile does not make it look
    // chosen.
    if (o.baudGiven) {
        add("baud", o.baud);
    }
    if (o.downloadBaudGiven) {
        add("download-baud", o.downloadBaud);
    }
    add("auto-restart", word(o.autoRestart));
    add("reboot", word(o.reboot));
    add("continuous", word(o.continuous));
    if (o.jobs > 0) {
        add("jobs", std::to_string(o.jobs));
    }
    if (!o.report.empty()) {
        add("report", o.report);
    }
    if (!o.logDir.empty()) {
        add("log-dir", o.logDir);
    }
    for (const std::string& key : o.trust) {
        add("trust", key);
    }
    std::string out = std::string(kStationProfileHeader) +
                      "\n# A station: its package, its boards and the options they share, one "
                      "\"name = value\" a line.\n# Paths are taken against this file's folder.\n";
    // Paths are rewritten before the check, so the check sees the value exactly as the line will
    // hold it.
    for (auto& [name, value] : settings) {
        if (IsPathSetting(name) && !value.empty()) {
            value = IntoFolder(folder, value);
        }
        // The reader splits at line breaks and trims, so such a value would come back changed: "
        // COM3" would return as "COM3".
        if (value.find_first_of("\r\n") != std::string::npos || Trimmed(value) != value) {
            *problem = Format(
                "the %s '%s' cannot be kept in a profile (a line break or spaces "
                "at its ends)",
                name.c_str(), EscapeUnprintable(value).c_str());
            return false;
        }
        out += name + " = " + value + "\n";
    }
    *text = out;
    return true;
}

bool SaveStationProfile(const std::string& path, const StationProfile& profile,
                        std::string* problem) {
    std::string text;
    if (!StationProfileText(profile, ProfileFolder(path), &text, problem)) {
        return false;
    }
    std::string error;
    // A read-only profile is not replaced behind its owner's back (a rename would).
    std::error_code ec;
    // Only an existing file is asked about, as MayChangeStationProfile fails for a missing one and
    // a new profile could never be saved.
    if (std::filesystem::exists(PathFromUtf8(path), ec) && !MayChangeStationProfile(path, &error)) {
        *problem = Format("cannot save the station profile: %s", error.c_str());
        return false;
    }
    if (!ReplaceProfileFile(path, text, &error)) {
        *problem = Format("cannot save the station profile %s: %s", EscapeUnprintable(path).c_str(),
                          error.c_str());
        return false;
    }
    return true;
}

// trigger_on_parse runs the callback as soon as the option is read, before CLI11 checks its
// requirements. The captured pointers belong to app.
CLI::Option* AddStationOption(CLI::App& app, std::string& file) {
    CLI::Option* package = app.get_option(kPackageOption);
    CLI::App* link = app.get_option_group(kLinkGroup);
    return app
        .add_option("--station", file,
                    "Open the station the profile FILE describes (its package, boards and "
                    "options); beside it no package or upgrade option")
        ->type_name("FILE")
        ->trigger_on_parse()
        ->each([package, link](const std::string&) { NeedNoTarget(package, link); });
}

std::vector<std::string> UpgradeOptionNames() {
    CLI::App app;
    UpgradeOptions unused;
    AddUpgradeOptions(app, unused);
    std::vector<const CLI::App*> apps = {&app};
    // With a filter CLI11 lists the subcommands defined, option groups among them; without one it
    // lists only those parsed, and nothing is parsed here.
    for (const CLI::App* group : app.get_subcommands([](const CLI::App*) { return true; })) {
        apps.push_back(group);
    }
    std::vector<std::string> names;
    for (const CLI::App* each : apps) {
        for (const CLI::Option* option : each->get_options()) {
            if (option != each->get_help_ptr() && option != each->get_help_all_ptr()) {
                names.push_back(option->get_name());
            }
        }
    }
    return names;
}

namespace {

// The first upgrade option (or the package) given on app's command line.
std::string UpgradeOptionGiven(const CLI::App& app) {
    // Needs app already parsed, since count() is the number of times an option was given. Returns
    // an empty string when none was.
    for (const std::string& name : UpgradeOptionNames()) {
        const CLI::Option* given = app.get_option_no_throw(name);
        if (given != nullptr && given->count() > 0) {
            return name;
        }
    }
    return {};
}

}  // namespace

bool OpenStationOption(const CLI::App& app, const std::string& file, StationProfile* profile,
                       std::string* problem) {
    const std::string beside = UpgradeOptionGiven(app);
    if (!beside.empty()) {
        *problem = Format(
            "%s cannot be given with --station: the profile holds the station's "
            "package, boards and options (open it without them, or change and "
            "save it in the station window)",
            beside.c_str());
        return false;
    }
    return ReadStationProfile(file, profile, problem);
}

}  // namespace qxv
