/*
 * Checks how the choices held by a WizardFlow turn into upgrade options. Each row of the case
 * table fills the flow for one link, reads the targets back through WizardUpgradeOptions, asks
 * whether their count opens the station, and then presses Next on that link's page to see whether
 * the flow moves on or refuses. Two plain tests cover the choices shared by several boards and the
 * building of the address list.
 */
#include "session/wizard_targets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/product.h"
#include "session/control_ids.h"

namespace qxv {
namespace {

using Strings = std::vector<std::string>;

// What the wizard's pages hold, and the targets, the window and the refusal that follow.
struct TargetsCase {
    const char* name;
    Link link;
    std::string typed;  // the port text or the typed address
    Strings listed;     // the ports ticked or the addresses listed
    Strings targets;
    bool station;
    // Independent of station: a row can count enough targets for the station and still be refused
    // on Next.
    bool refused;
};

class WizardTargets : public testing::TestWithParam<TargetsCase> {};

TEST_P(WizardTargets, NameTheBoardsAndTheWindow) {
    const TargetsCase& c = GetParam();
    WizardFlow flow;
    flow.packagePath = "/tmp/fw.pkg";
    flow.product.productName = "KA842";
    flow.product.family = c.link == Link::kTcp ? kFamilySlave : kFamilyMaster;
    flow.linkType = c.link;
    // Both conditional expressions below are lvalues, so each assignment writes into the flow's
    // own field for the chosen link.
    const bool tcp = c.link == Link::kTcp;
    (tcp ? flow.receiverIp : flow.comPort) = c.typed;
    (tcp ? flow.receiverIps : flow.comPorts) = c.listed;

    const UpgradeOptions options = WizardUpgradeOptions(flow);
    EXPECT_EQ(tcp ? options.tcps : options.ports, c.targets);
    // The list of the other link must stay empty, so a target cannot turn up under both links.
    EXPECT_TRUE((tcp ? options.ports : options.tcps).empty());
    EXPECT_EQ(OpensStation(WizardTargetCount(flow)), c.station);

    const WizardFlow::Move move = flow.Navigate(tcp ? kPageNetwork : kPageSerial, kBtnNext, true);
    EXPECT_EQ(!move.refusal.empty(), c.refused) << move.refusal;
    // A refused move carries page -1 along with its text.
    EXPECT_EQ(move.page, c.refused ? -1 : kPageSummary);
    if (!c.refused) {
        // One target is the one the summary and the upgrade window use; the summary of
        // several names them all.
        std::string names;
        // Two ticked ports give "/dev/ttyUSB1, /dev/ttyUSB2"; a single target gives its bare name.
        for (const std::string& target : c.targets) {
            names += (names.empty() ? "" : ", ") + target;
        }
        EXPECT_EQ(tcp ? flow.summarySettings.receiverIp : flow.summarySettings.comPort, names);
    }
}

const TargetsCase kTargetsCases[] = {
    {"OnePortTyped", Link::kCom, "/dev/ttyUSB0", {}, {"/dev/ttyUSB0"}, false, false},
    {"OnePortTicked", Link::kCom, "", {"/dev/ttyUSB1"}, {"/dev/ttyUSB1"}, false, false},
    {"TicksOverTheTypedPort",
     Link::kCom,
     "/dev/ttyUSB0",
     {"/dev/ttyUSB1", "/dev/ttyUSB2"},
     {"/dev/ttyUSB1", "/dev/ttyUSB2"},
     true,
     false},
    {"OneAddressTyped", Link::kTcp, "10.0.0.7", {}, {"10.0.0.7"}, false, false},
    {"OneAddressListed", Link::kTcp, "", {"10.0.0.8"}, {"10.0.0.8"}, false, false},
    {"AddressesListed",
     Link::kTcp,
     "0.0.0.0",
     {"10.0.0.7", "10.0.0.8", "10.0.0.9"},
     {"10.0.0.7", "10.0.0.8", "10.0.0.9"},
     true,
     false},
    {"OneBoardTwice",
     Link::kTcp,
     "",
     {"10.0.0.7", "10.0.0.7:3453"},
     {"10.0.0.7", "10.0.0.7:3453"},
     true,
     true},
};

// The prefix Pages keeps these cases apart from the plain tests of the same suite name; the row
// names must be unique.
INSTANTIATE_TEST_SUITE_P(Pages, WizardTargets, testing::ValuesIn(kTargetsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WizardTargets, SharedChoicesGoToEveryBoard) {
    WizardFlow flow;
    flow.linkType = Link::kCom;
    flow.comPorts = {"/dev/ttyUSB1", "/dev/ttyUSB2"};
    flow.autoRestart = 1;
    EXPECT_FALSE(WizardUpgradeOptions(flow).baudGiven);
    EXPECT_FALSE(WizardUpgradeOptions(flow).downloadBaudGiven);
    // The arguments are positions in the rate lists, not rates: 5 gives 38400 and 2 gives 460800.
    flow.ChooseCommRate(5);
    flow.ChooseDownloadRate(2);
    const UpgradeOptions options = WizardUpgradeOptions(flow);
    EXPECT_EQ(options.baud, "38400");
    EXPECT_TRUE(options.baudGiven);
    EXPECT_EQ(options.downloadBaud, "460800");
    EXPECT_TRUE(options.downloadBaudGiven);
    EXPECT_TRUE(options.autoRestart);

    // autoRestart is still 1 from above, yet the options for TCP must not carry it.
    flow.linkType = Link::kTcp;
    flow.receiverIps = {"10.0.0.7", "10.0.0.8"};
    flow.rebootAfterUpgrade = true;
    EXPECT_TRUE(WizardUpgradeOptions(flow).reboot);
    EXPECT_FALSE(WizardUpgradeOptions(flow).autoRestart);
}

TEST(WizardTargets, AddressesAreListedOnceAndWhole) {
    WizardFlow flow;
    EXPECT_EQ(flow.AddReceiverIp("0.0.0.0", 4), "请输入接收机的IP地址 !");
    // The count 2 makes the address incomplete although its text has four numbers.
    EXPECT_EQ(flow.AddReceiverIp("10.1.0.0", 2),
              "接收机的IP地址不完整: 请填写全部四个数 (0-255) !");
    EXPECT_EQ(flow.AddReceiverIp("10.0.0.7", 4), "");
    EXPECT_EQ(flow.AddReceiverIp("10.0.0.8", 4), "");
    // A repeated address is no error: the answer is empty and the list keeps two entries.
    EXPECT_EQ(flow.AddReceiverIp("10.0.0.7", 4), "");
    EXPECT_EQ(flow.receiverIps, (Strings{"10.0.0.7", "10.0.0.8"}));
}

}  // namespace
}  // namespace qxv
