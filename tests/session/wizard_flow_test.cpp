#include "session/wizard_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/language.h"
#include "core/run_log.h"
#include "package/package_builder.h"
#include "package/package_image.h"
#include "session/control_ids.h"
#include "signing_tool.h"
#include "support/log_reader.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

ProductInfo Product(const char* name, int32_t family) {
    ProductInfo product;
    product.productName = name;
    product.family = family;
    return product;
}

struct NavigationCase {
    const char* name;
    int32_t family;
    Link linkType;
    int active;
    int action;
    bool portSelected;
    int page;     // -1: stays
    int buttons;  // -1: unchanged
    bool refused;
};

constexpr int kBN = kWizBack | kWizNext;
const NavigationCase kNavigation[] = {
    // Next from the link type page: the link decides, TCP only for the slave family.
    {"TcpSlaveGoesToNetwork", kFamilySlave, Link::kTcp, kPageLinkType, kBtnNext, false,
     kPageNetwork, kBN, false},
    {"TcpMasterIsRefused", kFamilyMaster, Link::kTcp, kPageLinkType, kBtnNext, false, -1, -1, true},
    {"TcpWithoutPackageIsRefused", kFamilyUnsupported, Link::kTcp, kPageLinkType, kBtnNext, false,
     -1, -1, true},
    {"ComWithoutPortOffersBack", kFamilyMaster, Link::kCom, kPageLinkType, kBtnNext, false,
     kPageSerial, kWizBack, false},
    {"ComWithPortOffersNext", kFamilySlave, Link::kCom, kPageLinkType, kBtnNext, true, kPageSerial,
     kBN, false},
    {"NoLinkStays", kFamilySlave, Link::kNone, kPageLinkType, kBtnNext, true, -1, -1, false},
    // Next from either link page goes to the summary.
    {"NetworkToSummary", kFamilySlave, Link::kTcp, kPageNetwork, kBtnNext, false, kPageSummary,
     kWizBack | kWizFinish, false},
    {"SerialToSummary", kFamilyMaster, Link::kCom, kPageSerial, kBtnNext, true, kPageSummary,
     kWizBack | kWizFinish, false},
    // Next elsewhere is the face's own move (or Finish).
    {"NextOnWelcome", kFamilySlave, Link::kTcp, kPageWelcome, kBtnNext, false, -1, -1, false},
    {"NextOnPackage", kFamilySlave, Link::kTcp, kPagePackage, kBtnNext, false, -1, -1, false},
    {"NextOnSummary", kFamilySlave, Link::kTcp, kPageSummary, kBtnNext, false, -1, -1, false},
    // Back from a link page always lands on the link type page.
    {"BackFromNetwork", kFamilySlave, Link::kCom, kPageNetwork, kBtnBack, false, kPageLinkType, kBN,
     false},
    {"BackFromSerial", kFamilyMaster, Link::kTcp, kPageSerial, kBtnBack, false, kPageLinkType, kBN,
     false},
    // Back from the summary goes to the page of the link, whatever the port selection.
    {"BackFromSummaryTcp", kFamilySlave, Link::kTcp, kPageSummary, kBtnBack, false, kPageNetwork,
     kBN, false},
    {"BackFromSummaryCom", kFamilySlave, Link::kCom, kPageSummary, kBtnBack, false, kPageSerial,
     kBN, false},
    {"BackFromSummaryNoLink", kFamilySlave, static_cast<Link>(7), kPageSummary, kBtnBack, false, -1,
     -1, false},
    {"BackOnLinkType", kFamilySlave, Link::kTcp, kPageLinkType, kBtnBack, false, -1, -1, false},
    // Other actions never move.
    {"Finish", kFamilySlave, Link::kTcp, kPageSummary, kBtnFinish, false, -1, -1, false},
    {"Cancel", kFamilySlave, Link::kTcp, kPageNetwork, kBtnCancel, false, -1, -1, false},
};

class WizardNavigation : public testing::TestWithParam<NavigationCase> {};

TEST_P(WizardNavigation, MovesOrRefusesByTheRules) {
    const NavigationCase& c = GetParam();
    WizardFlow flow;
    flow.product = Product("KA731", c.family);
    flow.linkType = c.linkType;
    flow.receiverIp = "10.0.0.7";
    const WizardFlow::Move move = flow.Navigate(c.active, c.action, c.portSelected);
    EXPECT_EQ(move.page, c.page);
    EXPECT_EQ(move.buttons, c.buttons);
    if (c.refused) {
        EXPECT_EQ(move.refusal, "KA731 不支持TCP连接方式, 请重新选择 !");
    } else {
        EXPECT_TRUE(move.refusal.empty()) << move.refusal;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WizardNavigation, testing::ValuesIn(kNavigation),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WizardFlow, RefusalShowsAnOutsideNameEscaped) {
    WizardFlow flow;
    flow.product = Product("KA\x1b[2J", kFamilyMaster);
    flow.linkType = Link::kTcp;
    EXPECT_EQ(flow.Navigate(kPageLinkType, kBtnNext, false).refusal,
              "KA\\x1b[2J 不支持TCP连接方式, 请重新选择 !");
}

// The link page refuses what the chosen link cannot carry, as the command line does: a
// model longer than the TCP handshake holds goes over a serial port only.
TEST(WizardFlow, LinkPageRefusesAModelTheHandshakeCannotHold) {
    WizardFlow flow;
    flow.product = Product("TERNA:MMMMMMMMMMMMMMMMMMMMMMM\x1b", kFamilySlave);
    flow.product.model = "MMMMMMMMMMMMMMMMMMMMMMM\x1b";
    flow.linkType = Link::kTcp;
    const WizardFlow::Move tcp = flow.Navigate(kPageLinkType, kBtnNext, false);
    EXPECT_EQ(tcp.page, -1);
    EXPECT_EQ(tcp.refusal.rfind("产品型号 MMMMMMMMMMMMMMMMMMMMMMM\\x1b 长 24 字节", 0), 0u)
        << tcp.refusal;
    flow.linkType = Link::kCom;
    EXPECT_EQ(flow.Navigate(kPageLinkType, kBtnNext, false).page, kPageSerial);
}

// Next on the network page goes on only with an address; the page and its buttons stay
// otherwise. Back never asks for one.
TEST(WizardFlow, NetworkPageRefusesAMissingOrIncompleteAddress) {
    // An address with a part left blank ("10.1", which the control reads as 10.1.0.0)
    // is refused as incomplete.
    const struct {
        const char* ip;
        int parts;
        const char* refusal;
    } cases[] = {{"", 0, "请输入接收机的IP地址 !"},
                 {"0.0.0.0", 4, "请输入接收机的IP地址 !"},
                 {" 0.0.0.0 ", 4, "请输入接收机的IP地址 !"},
                 {"  ", 0, "请输入接收机的IP地址 !"},
                 {"10.1.0.0", 2, "接收机的IP地址不完整: 请填写全部四个数 (0-255) !"},
                 {"127.0.0.0", 3, "接收机的IP地址不完整: 请填写全部四个数 (0-255) !"},
                 {"10.0.0.7", 4, nullptr},
                 {"0.0.0.1", 4, nullptr},
                 {"127.0.0.1", 4, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        WizardFlow flow;
        flow.product = Product("KC6E9", kFamilySlave);
        flow.linkType = Link::kTcp;
        flow.receiverIp = c.ip;
        flow.receiverIpParts = c.parts;
        const WizardFlow::Move move = flow.Navigate(kPageNetwork, kBtnNext, false);
        if (c.refusal != nullptr) {
            EXPECT_EQ(move.page, -1);
            EXPECT_EQ(move.buttons, -1);
            EXPECT_EQ(move.refusal, c.refusal);
            EXPECT_EQ(flow.summarySettings.receiverIp, "");  // nothing copied for the summary
        } else {
            EXPECT_EQ(move.page, kPageSummary);
            EXPECT_TRUE(move.refusal.empty()) << move.refusal;
            EXPECT_EQ(flow.summarySettings.receiverIp, c.ip);
        }
        EXPECT_EQ(flow.Navigate(kPageNetwork, kBtnBack, false).page, kPageLinkType);
    }
}

TEST(WizardFlow, EntryButtonsFollowWhatThePageHolds) {
    WizardFlow flow;
    EXPECT_EQ(flow.EntryButtons(kPageWelcome, false), kWizNext);
    EXPECT_EQ(flow.EntryButtons(kPagePackage, false), kWizBack);
    flow.packagePath = "/p.pkg";
    EXPECT_EQ(flow.EntryButtons(kPagePackage, false), kBN);
    EXPECT_EQ(flow.EntryButtons(kPageLinkType, false), kBN);
    EXPECT_EQ(flow.EntryButtons(kPageNetwork, false), -1);
    EXPECT_EQ(flow.EntryButtons(kPageSerial, false), kWizBack);
    EXPECT_EQ(flow.EntryButtons(kPageSerial, true), kBN);
    EXPECT_EQ(flow.EntryButtons(kPageSummary, true), -1);
}

class WizardPackage : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(log_.Open(dir_.File("log.txt"), true)); }
    std::string Write(const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.File("pkg" + std::to_string(++files_) + ".bin");
        test::WriteFile(path, bytes);
        return path;
    }
    // Sets up one trusted key (the signer's) for the test; the folder goes with its end.
    test::SigningKey TrustOneSigner() {
        test::SigningKey signer = test::MakeSigningKey(dir_.path().string(), "signer");
        const std::string keys = dir_.File("keys");
        std::filesystem::create_directory(keys);
        std::filesystem::copy_file(signer.publicKeyFile, keys + "/signer.pub");
        trustedKeys_ = std::make_unique<test::ScopedEnv>("QXV_TRUSTED_KEYS_DIR", keys);
        return signer;
    }
    test::TempDir dir_;
    RunLog log_;
    int files_ = 0;
    std::unique_ptr<test::ScopedEnv> trustedKeys_;
};

TEST_F(WizardPackage, AcceptedPackagePresetsTheLinkOfItsFamily) {
    WizardFlow flow;
    const std::string slave = Write(BuildSlavePackage("KC6E9", 0, {1, 2, 3}));
    WizardFlow::PackageChoice choice = flow.ChoosePackage(slave, &log_);
    EXPECT_TRUE(choice.accepted);
    EXPECT_TRUE(choice.message.empty());
    EXPECT_EQ(choice.buttons, kBN);
    EXPECT_EQ(flow.packagePath, slave);
    EXPECT_EQ(flow.product.productName, "KC6E9");
    EXPECT_EQ(flow.linkType, Link::kTcp);

    const std::string master =
        Write(BuildMasterPackage("KA731", 0, {9, 9}, {ModuleSpec{"app", 0x100, {7}}}));
    choice = flow.ChoosePackage(master, &log_);
    EXPECT_TRUE(choice.accepted);
    EXPECT_EQ(flow.linkType, Link::kCom);
    EXPECT_EQ(flow.product.family, kFamilyMaster);
}

// The package page takes the image the runs send: the file as it was validated, even when
// it changes later; choosing the file again reads it again, and a refusal drops the image.
TEST_F(WizardPackage, AcceptedPackageIsTheImageTheRunsSend) {
    WizardFlow flow;
    const std::vector<uint8_t> first = BuildSlavePackage("KC6E9", 0, {1, 2, 3});
    const std::string path = Write(first);
    ASSERT_TRUE(flow.ChoosePackage(path, &log_).accepted);
    const std::shared_ptr<const PackageImage> image = flow.package;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(flow.Settings().package, image);

    const std::vector<uint8_t> second = BuildSlavePackage("KC6E9", 0, {4, 5, 6});
    test::WriteFile(path, second);
    EXPECT_TRUE(
        std::equal(first.begin(), first.end(), image->Bytes().begin(), image->Bytes().end()));
    ASSERT_TRUE(flow.ChoosePackage(path, &log_).accepted);
    ASSERT_NE(flow.package, image);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), flow.package->Bytes().begin(),
                           flow.package->Bytes().end()));
    EXPECT_EQ(flow.Settings().package, flow.package);

    std::vector<uint8_t> damaged = second;
    damaged.back() ^= 0xFF;
    test::WriteFile(path, damaged);
    EXPECT_FALSE(flow.ChoosePackage(path, &log_).accepted);
    EXPECT_EQ(flow.package, nullptr);
    EXPECT_EQ(flow.Settings().package, nullptr);
}

TEST_F(WizardPackage, RefusedPackageLeavesNoPathAndKeepsTheProduct) {
    WizardFlow flow;
    ASSERT_TRUE(flow.ChoosePackage(Write(BuildSlavePackage("KC6E9", 0, {1})), &log_).accepted);
    std::vector<uint8_t> damaged = BuildSlavePackage("KC6E9", 0, {1, 2, 3});
    damaged.back() ^= 0xFF;
    const WizardFlow::PackageChoice choice = flow.ChoosePackage(Write(damaged), &log_);
    EXPECT_FALSE(choice.accepted);
    EXPECT_EQ(choice.message, "升级包文件内容错误!");
    EXPECT_EQ(choice.buttons, kWizBack);
    EXPECT_TRUE(flow.packagePath.empty());
    EXPECT_EQ(flow.product.productName, "KC6E9");  // the earlier choice's record

    // A file that is no package says so in words, never with the bytes of its header; a
    // package's unsupported product is named as before.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } refusals[] = {
        {"binary", {0x7b, 0x7b, 0x7b, 0x7b, 0x7b, 0x1d, 0x8f, 0x00, 0x44}, nullptr},
        {"text without a NUL", std::vector<uint8_t>(200, 'a'), nullptr},
        {"zeros", std::vector<uint8_t>(100, 0), nullptr},
        {"shorter than a header", {1, 2, 3}, nullptr},
        {"unsupported product", BuildSlavePackage("ZZ999", 0, {1, 2}), "不支持的产品线名称:ZZ999"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        const WizardFlow::PackageChoice refused = flow.ChoosePackage(Write(r.bytes), &log_);
        EXPECT_FALSE(refused.accepted);
        EXPECT_EQ(refused.message, r.message != nullptr
                                       ? std::string(r.message)
                                       : "不是升级包文件: 文件头中没有可识别的产品名称!");
        EXPECT_EQ(refused.buttons, kWizBack);
        EXPECT_TRUE(flow.packagePath.empty());
    }

    // A file that cannot be opened is refused without a message.
    const WizardFlow::PackageChoice missing = flow.ChoosePackage(dir_.File("none.bin"), &log_);
    EXPECT_FALSE(missing.accepted);
    EXPECT_TRUE(missing.message.empty());
}

TEST_F(WizardPackage, FilledFlowGivesTheSettingsSummaryAndConfigurationBlock) {
    WizardFlow flow;
    const std::string path =
        Write(BuildMasterPackage("KA731", 0, {9, 9}, {ModuleSpec{"app", 0x100, {7}}}));
    ASSERT_TRUE(flow.ChoosePackage(path, &log_).accepted);
    flow.linkType = Link::kCom;
    flow.comPort = "COM3";
    flow.autoRestart = 2;  // grey counts as ticked
    flow.receiverIp = "10.0.0.7";
    flow.receiverPort = "9999";
    flow.EnterSerialPage();
    EXPECT_EQ(flow.commRateText, "default");
    flow.ChooseCommRate(3);
    flow.ChooseDownloadRate(2);
    EXPECT_EQ(flow.commRateText, "14400");
    EXPECT_EQ(flow.downloadRateText, "460800");

    const UpgradeSettings s = flow.Settings();
    EXPECT_EQ(s.packagePath, path);
    EXPECT_EQ(s.product, &flow.product);
    EXPECT_EQ(s.linkType, Link::kCom);
    EXPECT_TRUE(s.autoRestart);
    EXPECT_EQ(s.receiverIp, "10.0.0.7");
    EXPECT_EQ(s.receiverPort, "3453");  // the hidden port box is never used
    EXPECT_FALSE(s.rebootAfterUpgrade);
    EXPECT_EQ(s.comPort, "COM3");
    EXPECT_EQ(s.window, nullptr);
    EXPECT_TRUE(flow.product.userBaud);
    EXPECT_EQ(flow.product.commBaud, 14400);
    EXPECT_EQ(flow.product.downloadBaud, 460800);

    // Next copies the settings; the summary is formatted from that copy on entry.
    ASSERT_EQ(flow.Navigate(kPageSerial, kBtnNext, true).page, kPageSummary);
    flow.comPort = "COM9";  // changed after the copy: not in the summary
    const std::string shown = flow.EnterSummary();
    EXPECT_NE(shown.find("本地串口:\tCOM3\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\n波特率:\t14400\r\n下载波特率:\t460800\r\n"), std::string::npos)
        << shown;
    // The run log gets the block in its own form.
    const std::string summary = flow.summaryText;
    EXPECT_NE(summary.find("波特率:       \t14400\r\n"), std::string::npos) << summary;
    flow.Finish(&log_);
    log_.Close();
    std::string text;
    for (const std::string& line : test::ReadRunLog(dir_.File("log.txt")).lines) {
        text += test::WithoutStamp(line) + "\n";
    }
    // The block, between its marker lines (read back with plain line feeds).
    std::string block = summary;
    for (size_t at = block.find("\r\n"); at != std::string::npos; at = block.find("\r\n", at)) {
        block.erase(at, 1);
    }
    EXPECT_NE(text.find("配置信息开始\n" + block + "\n配置信息结束\n"), std::string::npos) << text;
}

// Once a trusted key is set up, only a package it vouches for is accepted; the summary of a
// signed package names its signer.
TEST_F(WizardPackage, TrustedKeysDecideWhichPackageGoesOn) {
    const test::SigningKey signer = TrustOneSigner();
    ASSERT_FALSE(signer.keyId.empty());

    WizardFlow flow;
    const std::string path = Write(BuildSlavePackage("KC6E9", 0, {1, 2, 3}));
    WizardFlow::PackageChoice choice = flow.ChoosePackage(path, &log_);
    EXPECT_FALSE(choice.accepted);
    EXPECT_EQ(choice.message.rfind("升级包签名验证失败: ", 0), 0u) << choice.message;
    EXPECT_TRUE(flow.packagePath.empty());

    ASSERT_TRUE(test::SignFile(signer, path, "release 4.2"));
    choice = flow.ChoosePackage(path, &log_);
    ASSERT_TRUE(choice.accepted) << choice.message;
    flow.linkType = Link::kTcp;
    flow.receiverIp = "10.0.0.7";
    ASSERT_EQ(flow.Navigate(kPageNetwork, kBtnNext, false).page, kPageSummary);
    EXPECT_NE(flow.EnterSummary().find("签名密钥:\t" + signer.keyId + " (release 4.2)\r\n"),
              std::string::npos)
        << flow.summaryText;
}

// A wizard opened again starts on the package page, and a serial page built again shows
// the rates chosen before.
TEST_F(WizardPackage, OpenedAgainOverEarlierChoices) {
    WizardFlow flow;
    EXPECT_EQ(flow.StartPage(), kPageWelcome);
    EXPECT_EQ(flow.CommRateIndex(), kCommRateStartIndex);
    EXPECT_EQ(flow.DownloadRateIndex(), 0);
    ASSERT_TRUE(flow.ChoosePackage(Write(BuildSlavePackage("KC6E9", 0, {1})), &log_).accepted);
    EXPECT_EQ(flow.StartPage(), kPagePackage);
    EXPECT_EQ(flow.CommRateIndex(), kCommRateStartIndex);  // the package's rate, not chosen
    flow.ChooseCommRate(9);
    flow.ChooseDownloadRate(2);
    EXPECT_EQ(flow.CommRateIndex(), 9);
    EXPECT_EQ(flow.DownloadRateIndex(), 2);
}

// In English the operator reads every refusal in English; the run log keeps the Chinese
// text whatever the screen's language.
TEST_F(WizardPackage, RefusalsAreShownInTheDisplayLanguageAndLoggedInChinese) {
    SetDisplayLanguage(Language::kEnglish);
    const test::SigningKey signer = TrustOneSigner();
    ASSERT_FALSE(signer.keyId.empty());

    WizardFlow flow;
    std::vector<uint8_t> corrupt = BuildSlavePackage("KC6E9", 0, {1, 2, 3});
    corrupt.back() ^= 0xFF;
    const WizardFlow::PackageChoice damaged = flow.ChoosePackage(Write(corrupt), &log_);
    const WizardFlow::PackageChoice untrusted =
        flow.ChoosePackage(Write(BuildSlavePackage("KC6E9", 0, {1, 2, 3})), &log_);
    flow.product = Product("KA731", kFamilyMaster);
    flow.linkType = Link::kTcp;
    const WizardFlow::Move tcp = flow.Navigate(kPageLinkType, kBtnNext, false);
    SetDisplayLanguage(Language::kChinese);

    EXPECT_EQ(damaged.message, "The package's content is damaged!");
    EXPECT_EQ(untrusted.message.rfind("The package's signature was not accepted: ", 0), 0u)
        << untrusted.message;
    EXPECT_EQ(tcp.refusal, "KA731 cannot be upgraded over TCP; choose the serial link !");
    log_.Close();
    std::string text;
    for (const std::string& line : test::ReadRunLog(dir_.File("log.txt")).lines) {
        text += test::WithoutStamp(line) + "\n";
    }
    EXPECT_NE(text.find("升级包文件内容错误! File CRC"), std::string::npos) << text;
    EXPECT_NE(text.find("\n升级包签名验证失败: "), std::string::npos) << text;
    EXPECT_EQ(text.find("The package"), std::string::npos) << text;
}

TEST(WizardRates, OneListForEveryFace) {
    EXPECT_EQ(CommRates().size(), 11u);
    EXPECT_EQ(CommRates()[kCommRateStartIndex], 115200);
    EXPECT_EQ(CommRateForIndex(-1), 115200);
    EXPECT_EQ(CommRateForIndex(10), 460800);
    EXPECT_EQ(CommRateForIndex(11), 115200);
    EXPECT_EQ(DownloadRateForIndex(0), 115200);
    EXPECT_EQ(DownloadRateForIndex(2), 460800);
    EXPECT_EQ(DownloadRateForIndex(3), 115200);
    EXPECT_TRUE(IsOfferedCommRate(380400));
    EXPECT_FALSE(IsOfferedCommRate(1200));
    EXPECT_TRUE(IsOfferedDownloadRate(230400));
    EXPECT_FALSE(IsOfferedDownloadRate(38400));
}

}  // namespace
}  // namespace qxv
