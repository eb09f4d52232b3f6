/*
 * Takes a station's settings through their text form: options are written as a profile, read back
 * and compared, faulty text is refused, and a locked profile is opened and unlocked. The round
 * trips work on files in a temporary folder, where StationOf reduces both sides to one comparable
 * Station, so a path may be relative in the file and absolute in the options. The writer and the
 * parser are also called directly on strings where no file is needed. The failure and lock tests
 * save a good profile first and then change its surroundings, because those refusals depend on
 * what is on the disk.
 */
#include "session/station_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_path.h"
#include "session/station_window_profile.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

namespace fs = std::filesystem;

// Copies the bytes one for one, with no conversion of line ends, so searches for "\n" and the
// before-and-after comparisons work on what ReadFile returned.
std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = test::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// What the station opened from options would be: the checked job and targets.
struct Station {
    // Held as an absolute path, since a saved profile may name the package relative to its own
    // folder and both spellings must compare equal.
    std::string package;
    // The labels of the checked targets. Their order counts in the comparison, so a profile that
    // swapped two ports would fail.
    std::vector<std::string> targets;
    std::string baud, downloadBaud;
    bool autoRestart = false, reboot = false;
    int jobs = 0;
    std::string report, logDir;
    std::vector<std::string> trust;
    // Compared like the values: a rate left at its default and the same rate given explicitly are
    // two different stations here.
    bool baudGiven = false, downloadBaudGiven = false, reportGiven = false;
    bool continuous = false;
    // The defaulted comparison takes in a new field by itself, but the field proves nothing until
    // StationOf fills it.
    bool operator==(const Station&) const = default;
};

// Refused options fail the calling test but still yield a Station, so the caller's comparison runs
// as well and shows its own message.
Station StationOf(const UpgradeOptions& o) {
    // Filled by position, so this list must keep the order of Station's fields; two neighbouring
    // strings swapped would still compile. The empty braces stand for targets, report, logDir and
    // trust, which are set below, as is continuous, the one field left out at the end.
    Station s{AbsolutePath(o.package),
              {},
              o.baud,
              o.downloadBaud,
              o.autoRestart,
              o.reboot,
              o.jobs,
              {},
              {},
              {},
              o.baudGiven,
              o.downloadBaudGiven,
              o.reportGiven};
    CheckedUpgrade checked;
    const RequestCheck check = CheckUpgradeOptions(o, &checked);
    EXPECT_TRUE(check.Accepted()) << check.problem;
    for (const UpgradeTarget& target : checked.targets) {
        s.targets.push_back(target.label);
    }
    s.continuous = o.continuous;
    // An option that was not set stays empty instead of going through AbsolutePath, so it cannot
    // compare equal to a real path.
    s.report = o.report.empty() ? "" : AbsolutePath(o.report);
    s.logDir = o.logDir.empty() ? "" : PathToUtf8(PathFromUtf8(AbsolutePath(o.logDir)));
    for (const std::string& key : o.trust) {
        s.trust.push_back(AbsolutePath(key));
    }
    return s;
}

// The option sets a station can be opened with, saved and opened again: the same station.
TEST(StationProfile, SavedAndOpenedAgainIsTheSameStation) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "logs");
    fs::create_directories(dir.path() / "keys");
    const std::string logs = (dir.path() / "logs").string();
    const std::string key = (dir.path() / "keys" / "line.pub").string();
    const std::string elsewhere = "/var/tmp/qxv-elsewhere.pkg";
    // Each set starts from default options with a package in the temporary folder; the function
    // passed in then changes what the case is about and may replace the package too.
    const auto options = [&](std::function<void(UpgradeOptions&)> set) {
        UpgradeOptions o;
        o.package = dir.File("fw.pkg");
        set(o);
        return o;
    };
    const std::vector<UpgradeOptions> sets = {
        options([](UpgradeOptions& o) { o.ports = {"/dev/ttyUSB0"}; }),
        options([](UpgradeOptions& o) {
            o.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS3"};
            o.baud = "115200";
            o.baudGiven = true;
            o.downloadBaud = "460800";
            o.downloadBaudGiven = true;
            o.autoRestart = true;
            o.continuous = true;
            o.jobs = 2;
        }),
        options([&](UpgradeOptions& o) {
            // Three spellings of a network target: an address alone, an address with a port, and
            // an IPv6 address, whose brackets keep its own colons apart from the one before the
            // port.
            o.tcps = {"10.0.0.5", "10.0.0.6:4000", "[::1]:3453"};
            o.reboot = true;
            o.report = dir.File("line.csv");
            o.reportGiven = true;
            o.logDir = logs;
            // One key lies in the profile's folder and one outside it, so a single list needs both
            // the relative and the absolute form.
            o.trust = {key, "/etc/qxv-other.pub"};
        }),
        options([&](UpgradeOptions& o) {
            o.package = elsewhere;
            o.ports = {"/dev/ttyUSB0"};
            o.tcps = {"10.0.0.9"};
            o.report = dir.File("line.jsonl");
            o.reportGiven = true;
        }),
    };
    // One path serves all eight saves (four sets, each unlocked and locked), so every save after
    // the first replaces an existing file. After the loop it holds the last set, the one the text
    // checks below expect.
    const std::string path = dir.File("line.station");
    for (const UpgradeOptions& set : sets) {
        for (const bool locked : {false, true}) {
            StationProfile saved;
            saved.options = set;
            saved.locked = locked;
            std::string problem;
            ASSERT_TRUE(SaveStationProfile(path, saved, &problem)) << problem;
            StationProfile opened;
            ASSERT_TRUE(ReadStationProfile(path, &opened, &problem)) << problem << Text(path);
            EXPECT_EQ(StationOf(opened.options), StationOf(set)) << Text(path);
            EXPECT_EQ(opened.locked, locked);
            // The new text goes to this neighbouring name first; after a successful save nothing
            // may be left there.
            EXPECT_FALSE(fs::exists(path + ".saving"));
        }
    }
    // Inside the folder, relative; elsewhere as it was.
    const std::string text = Text(path);
    EXPECT_NE(text.find("package = /var/tmp/qxv-elsewhere.pkg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("report = line.jsonl\n"), std::string::npos) << text;
    // rfind with position 0 only tries the start of the string, so this is a starts-with test. The
    // refusal cases below match their messages the same way.
    EXPECT_EQ(text.rfind(kStationProfileHeader, 0), 0u);
}

// Every option the command line defines is written to a profile: one given a value for
// each names them all (a new option needs its line in the writer).
TEST(StationProfile, KeepsEveryUpgradeOption) {
    // The switches keep their default of off, yet any switch among the option names must still get
    // its line.
    UpgradeOptions o;
    o.package = "fw.pkg";
    o.ports = {"/dev/ttyUSB0"};
    o.tcps = {"10.0.0.5"};
    o.baud = "9600";
    o.baudGiven = true;
    o.downloadBaud = "115200";
    o.downloadBaudGiven = true;
    o.jobs = 3;
    o.report = "r.csv";
    o.logDir = "logs";
    o.trust = {"k.pub"};
    StationProfile profile;
    profile.options = o;
    std::string text;
    std::string problem;
    ASSERT_TRUE(StationProfileText(profile, "/", &text, &problem)) << problem;
    // An empty or cut-down list of names would let the loop below pass having checked little or
    // nothing.
    ASSERT_GT(UpgradeOptionNames().size(), 10u);
    for (const std::string& option : UpgradeOptionNames()) {
        // PACKAGE is the positional argument and has no dashes; every other name loses its first
        // two characters, so "--jobs" is looked up as "jobs".
        const std::string name = option == "PACKAGE" ? "package" : option.substr(2);
        // The newline in front ties the name to the start of a line. Without it "port = " would be
        // found inside "report = " and a missing port line would go unnoticed.
        EXPECT_NE(text.find("\n" + name + " = "), std::string::npos) << name << "\n" << text;
    }
}

// The package and every path beside it are the profile folder's: the folder copied to
// another place (another PC) opens with its own package, not the first folder's.
TEST(StationProfile, RelativePathsFollowTheCopiedFolder) {
    test::TempDir dir;
    const fs::path first = dir.path() / "line-a";
    fs::create_directories(first / "firmware");
    fs::create_directories(first / "logs");
    UpgradeOptions o;
    o.package = (first / "firmware" / "fw.pkg").string();
    o.ports = {"/dev/ttyUSB0"};
    o.logDir = (first / "logs").string();
    o.report = (first / "logs" / "records.csv").string();
    o.reportGiven = true;
    o.trust = {(first / "line.pub").string()};
    StationProfile profile;
    profile.options = o;
    std::string problem;
    ASSERT_TRUE(SaveStationProfile((first / "p.station").string(), profile, &problem)) << problem;
    const std::string text = Text((first / "p.station").string());
    EXPECT_NE(text.find("package = firmware/fw.pkg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("log-dir = logs\n"), std::string::npos) << text;

    const fs::path copy = dir.path() / "elsewhere" / "line-b";
    // A recursive copy makes the last folder of the target path but not the folders above it, so
    // "elsewhere" has to exist first.
    fs::create_directories(copy.parent_path());
    fs::copy(first, copy, fs::copy_options::recursive);
    // With the first folder gone, nothing can be found under the old paths any more.
    fs::remove_all(first);
    StationProfile opened;
    ASSERT_TRUE(ReadStationProfile((copy / "p.station").string(), &opened, &problem)) << problem;
    // The file says "firmware/fw.pkg"; the reader joins that to the folder of the profile it was
    // given, here line-b.
    EXPECT_EQ(opened.options.package, (copy / "firmware" / "fw.pkg").string());
    EXPECT_EQ(opened.options.logDir, (copy / "logs").string());
    EXPECT_EQ(opened.options.report, (copy / "logs" / "records.csv").string());
    EXPECT_EQ(opened.options.trust, std::vector<std::string>{(copy / "line.pub").string()});
}

// A profile is refused at its first fault, with the line, by the command line's own
// definitions (names, rates, ranges).
TEST(StationProfile, RefusesWithTheLineNumber) {
    const std::string header = std::string(kStationProfileHeader) + "\n";
    const std::string good = "package = fw.pkg\nport = /dev/ttyUSB0\n";
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {"qx-vantorix station profile 2\n" + good, "line 1: not a station profile"},
        {"package = fw.pkg\n", "line 1: not a station profile"},
        {header + good + "\n# a comment\nbauds = 9600\n", "line 6: unknown setting 'bauds'"},
        {header + good + "baud = 7\n", "line 4: --baud: 7 not in"},
        {header + good + "jobs = 0\n", "line 4: --jobs: Value 0 not in range"},
        {header + good + "jobs = many\n", "line 4: "},
        {header + good + "auto-restart = maybe\n", "line 4: Could not convert"},
        {header + good + "reboot =\n", "line 4: 'reboot' needs a value"},
        {header + good + "locked = yes please\n", "line 4: "},
        {header + "baud = 9600\n" + good + "baud = 115200\n",
         "line 5: 'baud' is set already on line 2"},
        {header + good + "package = other.pkg\n", "line 4: 'package' is set already on line 2"},
        {header + good + "just words\n", "line 4: not \"name = value\""},
        {header + good + "help = true\n", "line 4: unknown setting 'help'"},
        {header + good + "--port = x\n", "line 4: unknown setting '--port'"},
        {header + good + "log-dir = \xC3\x28\n", "line 4: not UTF-8 text"},
        {header + "port = /dev/ttyUSB0\npackage =\n", "line 3: 'package' needs"},
        {header + "port = /dev/ttyUSB0\n", "no 'package' setting"},
        {header + "package = fw.pkg\nbaud = 9600\n", "no 'port' or 'tcp' setting"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        StationProfile profile;
        std::string problem;
        EXPECT_FALSE(ParseStationProfile(c.text, "/line", &profile, &problem)) << c.text;
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem << "\n" << c.text;
    }
    // What editors add is taken: a byte order mark, CR LF, spaces around the "=".
    StationProfile profile;
    std::string problem;
    // The byte order mark stands before the header, so it has to be skipped before the first line
    // is compared, or the text would be refused as no station profile.
    ASSERT_TRUE(ParseStationProfile("\xEF\xBB\xBF" + header +
                                        "  package=fw.pkg\r\n\tport =  "
                                        "ttyUSB0 \r\ntcp =\r\nlocked = true\r\n",
                                    "/line", &profile, &problem))
        << problem;
    // The relative package is joined to the folder passed in, "/line", which need not exist
    // because only text is parsed.
    EXPECT_EQ(profile.options.package, "/line/fw.pkg");
    // A port is a name and not a path of the folder: it is trimmed but not joined to "/line".
    EXPECT_EQ(profile.options.ports, std::vector<std::string>{"ttyUSB0"});
    // An empty tcp is kept as one empty entry, unlike an empty 'reboot' or 'package', which the
    // cases above see refused.
    EXPECT_EQ(profile.options.tcps, std::vector<std::string>{""});
    EXPECT_TRUE(profile.locked);
}

// Saving never leaves half a profile: a save that cannot be made keeps the old file whole.
TEST(StationProfile, AFailedSaveKeepsTheOldProfile) {
    test::TempDir dir;
    const std::string path = dir.File("p.station");
    StationProfile profile;
    profile.options.package = dir.File("fw.pkg");
    profile.options.ports = {"/dev/ttyUSB0"};
    std::string problem;
    ASSERT_TRUE(SaveStationProfile(path, profile, &problem)) << problem;
    // The reference for all three refused saves below; each must leave exactly this text.
    const std::string before = Text(path);
    // A folder where the new file would go: it cannot be made.
    fs::create_directory(path + ".saving");
    // The ports now differ from the saved ones, so a save that went through would show up in the
    // text.
    profile.options.ports = {"/dev/ttyUSB1"};
    EXPECT_FALSE(SaveStationProfile(path, profile, &problem));
    EXPECT_NE(problem.find("cannot save the station profile"), std::string::npos) << problem;
    EXPECT_EQ(Text(path), before);
    // Cleared away so that the next refusal can only come from the file's permissions.
    fs::remove(path + ".saving");
    // A read-only profile is not replaced (a rename over it would).
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(SaveStationProfile(path, profile, &problem));
    EXPECT_NE(problem.find("read-only"), std::string::npos) << problem;
    EXPECT_EQ(Text(path), before);
    // Writable again, so that the last refusal can only come from the value, whose line break
    // would split the setting over two lines.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    // A value no line can hold is refused before anything is written.
    profile.options.ports = {"/dev/tty\nUSB1"};
    EXPECT_FALSE(SaveStationProfile(path, profile, &problem));
    EXPECT_EQ(Text(path), before);
}

// The lock: a locked station saves nothing until unlocked, and only a profile file this
// user may change unlocks. A file without write permission is read-only for every user,
// the administrator included.
TEST(StationProfile, UnlocksOnlyAProfileThisUserMayChange) {
    test::TempDir dir;
    const std::string path = dir.File("p.station");
    UpgradeOptions o;
    o.package = dir.File("fw.pkg");
    o.ports = {"/dev/ttyUSB0"};
    StationProfile profile{o, true};
    std::string problem;
    ASSERT_TRUE(SaveStationProfile(path, profile, &problem)) << problem;

    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    StationWindowProfile readOnly(o, path, true);
    EXPECT_FALSE(readOnly.SettingsEnabled());
    // The target is a new file in a writable folder and is still refused: the lock stops every
    // save, not just one over the read-only profile.
    EXPECT_FALSE(readOnly.Save(dir.File("copy.station"), &problem));
    EXPECT_FALSE(fs::exists(dir.File("copy.station")));
    EXPECT_FALSE(readOnly.Unlock(&problem));
    EXPECT_NE(problem.find("read-only"), std::string::npos) << problem;
    // A refused unlock changes nothing; the station stays locked.
    EXPECT_TRUE(readOnly.Locked());

    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    StationWindowProfile writable(o, path, true);
    ASSERT_TRUE(writable.Unlock(&problem)) << problem;
    EXPECT_TRUE(writable.SettingsEnabled());
    EXPECT_TRUE(writable.LockWhenOpened());  // saved again, it opens locked again
    // The name is given without an extension; Save adds ".station", and Path then reports the new
    // file.
    ASSERT_TRUE(writable.Save(dir.File("again"), &problem)) << problem;
    EXPECT_EQ(writable.Path(), dir.File("again.station"));
    StationProfile again;
    ASSERT_TRUE(ReadStationProfile(dir.File("again.station"), &again, &problem)) << problem;
    EXPECT_TRUE(again.locked);

    StationWindowProfile none(o, "", true);  // a locked station without its file
    // Without a path there is no file whose permissions could allow the unlock, so it is refused.
    EXPECT_FALSE(none.Unlock(&problem));
}

}  // namespace
}  // namespace qxv
