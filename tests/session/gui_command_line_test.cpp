/*
 * Exercises the route from the GUI's start arguments to a wizard that is ready to run. The first
 * and last tests parse argument lists into a GuiCommandLine, with options either typed or read
 * from a saved station profile. The middle one starts from UpgradeOptions instead:
 * CheckUpgradeOptions makes a CheckedUpgrade, AcceptCommandLinePackage judges its package into a
 * WizardFlow, and ChooseTargetInFlow then fills in that same flow. Refusals are matched by a
 * fragment of their text, so the rest of the wording may change.
 */
#include "session/gui_command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/language.h"
#include "core/run_log.h"
#include "package/package_builder.h"
#include "session/station_profile.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

// Keeps the verdict, the filled line and the message together, so a failed expectation can print
// the reason.
struct Parsed {
    bool ok = false;
    GuiCommandLine line;
    std::string problem;
};

// Takes its own copy because the program name is put in front, as in argv; the caller's list keeps
// its first real argument at index 0.
Parsed Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "qx-vantorix");
    Parsed parsed;
    parsed.ok = ParseGuiCommandLine(arguments, &parsed.line, &parsed.problem);
    return parsed;
}

// The wizard's own arguments keep the wizard; anything else is the command line tool's
// upgrade options, parsed by the same definition, plus --start.
TEST(GuiCommandLine, TakesTheUpgradeOptionsOfTheCommandLineTool) {
    // None of these lists names a package or target, so each must parse cleanly and leave
    // `upgrade` false.
    for (const auto& wizard : std::vector<std::vector<std::string>>{
             {}, {"--lang", "en"}, {"--lang=zh", "--user-log-folder"}}) {
        const Parsed parsed = Parse(wizard);
        EXPECT_TRUE(parsed.ok);
        EXPECT_FALSE(parsed.line.upgrade);
    }
    // A repeated --port adds to the list: the two here give ports.size() == 2, beside one TCP
    // target.
    const Parsed station =
        Parse({"fw.pkg", "--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB1", "--tcp", "10.0.0.5",
               "--jobs", "2", "--report", "line.csv", "--log-dir", "/tmp", "--baud", "115200",
               "--start", "--lang", "en"});
    // Fatal, since the fields below mean nothing after a failed parse.
    ASSERT_TRUE(station.ok) << station.problem;
    EXPECT_TRUE(station.line.upgrade);
    EXPECT_TRUE(station.line.start);
    EXPECT_EQ(station.line.options.package, "fw.pkg");
    EXPECT_EQ(station.line.options.ports.size(), 2u);
    EXPECT_EQ(station.line.options.tcps, std::vector<std::string>{"10.0.0.5"});
    EXPECT_EQ(station.line.options.jobs, 2);
    // The Given flags tell a typed option from a default: --baud and --report were typed, a
    // download rate was not.
    EXPECT_TRUE(station.line.options.baudGiven);
    EXPECT_TRUE(station.line.options.reportGiven);
    EXPECT_FALSE(station.line.options.downloadBaudGiven);

    // Each row breaks one rule, and its text is the argument or value that the message must name.
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } refused[] = {
        {{"fw.pkg"}, "--port"},                                    // no target
        {{"--port", "/dev/ttyS0"}, "PACKAGE"},                     // no package
        {{"fw.pkg", "--port", "/dev/ttyS0", "--baud", "7"}, "7"},  // a rate not offered
        {{"fw.pkg", "--tcp", "h", "--json"}, "--json"},            // the terminal's own option
    };
    for (const auto& c : refused) {
        const Parsed parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.ok) << c.arguments[0];
        EXPECT_NE(parsed.problem.find(c.problem), std::string::npos) << parsed.problem;
    }
}

// The package is judged as the wizard's page judges it, then against the targets' links;
// one target goes through the wizard's choices to the summary the run log gets.
TEST(GuiCommandLine, ThePackageIsJudgedAsTheWizardDoesAndOneTargetBecomesItsChoices) {
    // The language is set for the whole process, so it is put back at the end of the test.
    SetDisplayLanguage(Language::kEnglish);
    test::TempDir dir;
    const std::string master = dir.File("master.pkg");
    // Built with 115200, so the 230400 expected at the end can only come from the options.
    test::WriteFile(master, BuildMasterPackage("KA842", 115200, {1, 2, 3}, {{"app", 1, {4, 5}}}));
    const std::string junk = dir.File("junk.pkg");
    // A file that exists but holds no package, so this refusal differs from that of the missing
    // file.
    test::WriteFile(junk, std::vector<uint8_t>(100, 0));

    // Options pass CheckUpgradeOptions even when the package is junk or missing; the file itself
    // is judged later. The check inside is an EXPECT because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    const auto request = [](const std::string& package, std::vector<std::string> ports,
                            std::vector<std::string> tcps) {
        UpgradeOptions options;
        options.package = package;
        options.ports = std::move(ports);
        options.tcps = std::move(tcps);
        CheckedUpgrade made;
        const RequestCheck check = CheckUpgradeOptions(options, &made);
        EXPECT_TRUE(check.Accepted()) << check.problem;
        return made;
    };
    // One string serves every call, so the later checks look for text belonging to their own case:
    // none.pkg, then KA842.
    std::string refusal;
    // The same flow goes through three refusals before it accepts a package, so a refusal must
    // leave it usable.
    WizardFlow flow;
    EXPECT_FALSE(AcceptCommandLinePackage(request(junk, {"/dev/a"}, {}), flow, nullptr, &refusal));
    EXPECT_FALSE(refusal.empty());
    EXPECT_FALSE(AcceptCommandLinePackage(request(dir.File("none.pkg"), {"/dev/a"}, {}), flow,
                                          nullptr, &refusal));
    EXPECT_NE(refusal.find("none.pkg"), std::string::npos) << refusal;
    // A master-family product has no TCP service.
    EXPECT_FALSE(AcceptCommandLinePackage(request(master, {"/dev/a"}, {"10.0.0.9"}), flow, nullptr,
                                          &refusal));
    EXPECT_NE(refusal.find("KA842"), std::string::npos) << refusal;

    const CheckedUpgrade one = request(master, {"/dev/ttyUSB7"}, {});
    ASSERT_TRUE(AcceptCommandLinePackage(one, flow, nullptr, &refusal)) << refusal;
    // No port is set here: the target must come from `one`, while these options supply only the
    // rate and the restart choice.
    UpgradeOptions options;
    // The rate is text as typed; it must reach the flow's product as the number 230400.
    options.baud = "230400";
    options.baudGiven = true;
    options.autoRestart = true;
    ChooseTargetInFlow(one, options, flow);
    const UpgradeSettings settings = flow.Settings();
    EXPECT_EQ(settings.linkType, Link::kCom);
    EXPECT_EQ(settings.comPort, "/dev/ttyUSB7");
    EXPECT_TRUE(settings.autoRestart);
    EXPECT_EQ(flow.product.commBaud, 230400);
    EXPECT_NE(flow.summaryText.find("/dev/ttyUSB7"), std::string::npos) << flow.summaryText;
    SetDisplayLanguage(Language::kChinese);
}

// --station FILE: the profile's station in place of the upgrade options, its lock kept
// unless --unlock is given by a user who may change the file; beside it only --start,
// --unlock and the wizard's own options.
TEST(GuiCommandLine, StationProfileAndItsLock) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    StationProfile profile;
    profile.options.package = dir.File("fw.pkg");
    // Neither the ports nor the job count is repeated on the command line below, so finding them
    // there proves that they came from the file.
    profile.options.ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    profile.options.jobs = 1;
    profile.locked = true;
    const std::string path = dir.File("line.station");
    std::string problem;
    ASSERT_TRUE(SaveStationProfile(path, profile, &problem)) << problem;

    const Parsed locked = Parse({"--station", path, "--start", "--lang", "en"});
    ASSERT_TRUE(locked.ok) << locked.problem;
    EXPECT_TRUE(locked.line.upgrade);
    EXPECT_TRUE(locked.line.start);
    EXPECT_TRUE(locked.line.locked);
    EXPECT_EQ(locked.line.station, path);
    EXPECT_EQ(locked.line.options.package, dir.File("fw.pkg"));
    EXPECT_EQ(locked.line.options.ports, profile.options.ports);
    EXPECT_EQ(locked.line.options.jobs, 1);
    // Must run while the file is still writable; after the permission change below the same
    // arguments are refused.
    const Parsed unlocked = Parse({"--station", path, "--unlock"});
    ASSERT_TRUE(unlocked.ok) << unlocked.problem;
    EXPECT_FALSE(unlocked.line.locked);

    // Replaces the whole mode with read-only for everyone, which takes away the right to unlock
    // but not to open.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The last row has a package and a port, so --unlock without a station is its only fault.
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } refused[] = {
        {{"--station", path, "--unlock"}, "cannot unlock the station profile"},
        {{"--station", path, "--jobs", "2"}, "--jobs cannot be given with --station"},
        {{"fw.pkg", "--station", path}, "PACKAGE cannot be given with --station"},
        {{"--station", dir.File("none.station")}, "cannot read the station profile"},
        {{"fw.pkg", "--port", "/dev/ttyS0", "--unlock"}, "--unlock needs --station"},
    };
    for (const auto& c : refused) {
        const Parsed parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.ok) << c.arguments[0];
        EXPECT_NE(parsed.problem.find(c.problem), std::string::npos) << parsed.problem;
    }
    // Read-only, it still opens, locked.
    EXPECT_TRUE(Parse({"--station", path}).line.locked);
}

}  // namespace
}  // namespace qxv
