#pragma once
// A station profile: a line station's package, its targets and the upgrade options every
// board shares, kept in a small text file and opened again (--station FILE). The file is
// UTF-8, one "name = value" a line, blank lines and lines starting with "#" ignored; its
// first line names the format and its version. The names are the upgrade options' own
// (without "--"), read back through the same option definitions as the command line, plus
// "package" and "locked":
//
//     qx-vantorix station profile 1
//     package = firmware/fw.pkg
//     port = /dev/ttyUSB0
//     port = /dev/ttyUSB1
//     baud = 115200
//     locked = true
//
// Paths (package, trust, log-dir, report) inside the profile's folder are written relative
// to it, so the folder can be copied to another PC; a path elsewhere is written as it is
// (absolute), a shared folder reached the same way from every PC. A relative path read
// from a profile is taken against the profile's folder, never the current one. Port names
// and receivers are kept as given.

#include <string>
#include <string_view>
#include <vector>

#include "session/upgrade_options.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace qxv {

// The first line of every profile this program writes and reads.
inline constexpr char kStationProfileHeader[] = "qx-vantorix station profile 1";

struct StationProfile {
    UpgradeOptions options;  // paths absolute once read
    bool locked = false;     // opened with its settings unchangeable
};

// Reads profile text. folder: the profile's folder, for its relative paths. False (and
// *problem, naming the line: "line 4: unknown setting 'bauds'") for a profile refused.
bool ParseStationProfile(std::string_view text, const std::string& folder, StationProfile* profile,
                         std::string* problem);

// Reads the profile at path; *problem starts with the file's name.
bool ReadStationProfile(const std::string& path, StationProfile* profile, std::string* problem);

// The profile's text, its paths relative to folder where they lie inside it. False (and
// *problem) for a value that a line cannot hold (a line break, spaces at either end).
bool StationProfileText(const StationProfile& profile, const std::string& folder, std::string* text,
                        std::string* problem);

// Writes the profile to path: a new file beside it, renamed over the old one once
// complete, so the old profile stays whole until the new one is. A profile this user may
// not change (MayChangeStationProfile) is not replaced. False with *problem.
bool SaveStationProfile(const std::string& path, const StationProfile& profile,
                        std::string* problem);

// Whether this user may change the profile at path (unlock it, save over it): the file
// is not read-only (no write permission at all, or the read-only attribute: a rule that
// holds for an administrator too), this user may write it and its folder. False with
// *why, a sentence.
bool MayChangeStationProfile(const std::string& path, std::string* why);

// The file's folder (UTF-8, absolute).
std::string ProfileFolder(const std::string& path);

// Adds --station FILE to a program's upgrade options (after AddUpgradeOptions): given, the
// package and the targets are no longer required on the command line (they come from the
// profile).
CLI::Option* AddStationOption(CLI::App& app, std::string& file);

// The upgrade options as the command line names them ("PACKAGE", "--port", ...), in the
// order they are defined.
std::vector<std::string> UpgradeOptionNames();

// The station of --station FILE once app has parsed its command line: the profile read,
// its options in place of the command line's. Refused (false, *problem) when an upgrade
// option or a package is given beside --station, or the profile is.
bool OpenStationOption(const CLI::App& app, const std::string& file, StationProfile* profile,
                       std::string* problem);

}  // namespace qxv
