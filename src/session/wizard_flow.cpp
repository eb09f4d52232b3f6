/*
 * Holds the wizard's decisions apart from its widgets: which page follows, which buttons it
 * offers, which package may go on and which rates apply. ChoosePackage fills the package, product
 * and link, and the later pages adjust them. Navigate checks each page on Next and, on leaving a
 * target page, fills summarySettings. EnterSummary formats its texts from those settings and
 * Finish logs the result, so the calls have to come in that order.
 */
#include "session/wizard_flow.h"

#include <algorithm>
#include <iterator>

#include "core/app_info.h"
#include "core/run_log.h"
#include "core/text.h"
#include "core/text_catalogue.h"
#include "engines/config_summary.h"
#include "package/package_file.h"
#include "package/package_format.h"
#include "package/package_image.h"
#include "package/validate.h"
#include "session/control_ids.h"
#include "session/link_check.h"
#include "session/package_acceptance.h"
#include "session/package_trust_words.h"
#include "session/summary_view.h"
#include "session/wizard_targets.h"

namespace qxv {

namespace {

// A position in this table is the index the selection functions exchange, and kCommRateStartIndex
// is one as well. A rate inserted in the middle shifts the ones after it.
constexpr int32_t kCommRates[] = {2400,  4800,   9600,   14400,  19200, 38400,
                                  57600, 115200, 230400, 380400, 460800};
constexpr int32_t kDownloadRates[] = {115200, 230400, 460800};

// An address the network page cannot go on with: nothing typed (the address control
// reads "0.0.0.0" when it is blank).
bool IsMissingAddress(const std::string& ip) {
    const size_t begin = ip.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return true;
    }
    const std::string text = ip.substr(begin, ip.find_last_not_of(" \t") + 1 - begin);
    return text == "0.0.0.0";
}

// Whether the file's header names a product in text, as a package's does: up to a NUL
// inside the name field, with no control character and no byte the locale cannot decode.
// A file that is no package (a picture, an archive, text) holds something else there.
bool HeaderNamesProductInText(const std::string& path) {
    PackageFile file;
    uint8_t raw[FW_PKG_HEAD::kSize] = {};
    // A file shorter than the header counts as no package, just like one that cannot be opened.
    if (!file.Open(path) || file.ReadAt(0, raw, sizeof raw) != static_cast<int64_t>(sizeof raw)) {
        return false;
    }
    const std::string name = FW_PKG_HEAD::Parse(raw).ProductNameBytes();
    // A name as long as the whole field has no NUL to end it and is turned down by the size test.
    return !name.empty() && name.size() < sizeof(FW_PKG_HEAD::Product_Name) &&
           DisplayLocaleText(name) == DecodeLocaleText(name);
}

int IndexOf(std::span<const int32_t> rates, int32_t rate, int otherwise) {
    const auto at = std::find(rates.begin(), rates.end(), rate);
    return at == rates.end() ? otherwise : static_cast<int>(at - rates.begin());
}

}  // namespace

std::span<const int32_t> CommRates() {
    return kCommRates;
}

std::span<const int32_t> DownloadRates() {
    return kDownloadRates;
}

int32_t CommRateForIndex(int index) {
    // An index outside the table, such as the -1 a Win32 list reports for no selection, falls back
    // to 115200.
    if (index < 0 || index >= static_cast<int>(std::size(kCommRates))) {
        return 115200;
    }
    return kCommRates[index];
}

int32_t DownloadRateForIndex(int index) {
    // Index 0 and any index out of range share the fallback below, which equals the first entry. A
    // rate added to the table needs its index added here.
    if (index == 1 || index == 2) {
        return kDownloadRates[index];
    }
    return 115200;
}

bool IsOfferedCommRate(int64_t rate) {
    // The rate is compared in 64 bits, so a large number cannot pass by being cut down: 4294976896
    // is not taken for 9600.
    return std::find(std::begin(kCommRates), std::end(kCommRates), rate) != std::end(kCommRates);
}

bool IsOfferedDownloadRate(int64_t rate) {
    return std::find(std::begin(kDownloadRates), std::end(kDownloadRates), rate) !=
           std::end(kDownloadRates);
}

// The buttons a page starts with, as combined flags. Next is held back on the package page until a
// path is stored, and on the serial page until a port is selected.
int WizardFlow::EntryButtons(int page, bool portSelected) const {
    switch (page) {
        case kPageWelcome:
            return kWizNext;
        case kPagePackage:
            return packagePath.empty() ? kWizBack : kWizBack | kWizNext;
        case kPageLinkType:
            return kWizBack | kWizNext;
        case kPageSerial:
            return portSelected ? kWizBack | kWizNext : kWizBack;
        default:
            return -1;  // the network and summary pages post none of their own
    }
}

// Answers with a page and its buttons, with a refusal to show, or with a Move left at its defaults
// when the action leads nowhere from the active page. The tests on Next run in order, and the
// first that applies decides.
WizardFlow::Move WizardFlow::Navigate(int active, int action, bool portSelected) {
    Move move;
    if (action == kBtnBack) {
        if (active == kPageNetwork || active == kPageSerial) {
            move.page = kPageLinkType;
            move.buttons = kWizBack | kWizNext;
        } else if (active == kPageSummary && (linkType == Link::kTcp || linkType == Link::kCom)) {
            // The way back follows the link type to the page the summary was entered from. Next is
            // offered at once, because Navigate opens the summary only after the targets there
            // passed.
            move.page = linkType == Link::kTcp ? kPageNetwork : kPageSerial;
            move.buttons = kWizBack | kWizNext;
        }
        return move;
    }
    if (action != kBtnNext) {
        return move;
    }
    if (active == kPageLinkType) {
        const uint64_t packageBytes = package != nullptr ? package->Size() : 0;
        // A link type that is neither TCP nor COM is not checked, and no branch below takes it, so
        // the wizard stays where it is.
        const LinkRefusal refusal = linkType == Link::kTcp || linkType == Link::kCom
                                        ? CheckLink(product, linkType, packageBytes)
                                        : LinkRefusal{};
        if (refusal) {
            move.refusal = EscapeUnprintable(refusal.message.Shown());
        } else if (linkType == Link::kTcp) {
            move.page = kPageNetwork;
            move.buttons = kWizBack | kWizNext;
        } else if (linkType == Link::kCom) {
            move.page = kPageSerial;
            move.buttons = portSelected ? kWizBack | kWizNext : kWizBack;
        }
    } else if (active == kPageNetwork && receiverIps.empty() && IsMissingAddress(receiverIp)) {
        // This test and the next apply only while receiverIps is empty; with addresses listed, the
        // typed field skips them. Blank comes first, or an untouched field would be called
        // incomplete.
        move.refusal = DisplayText(TextId::kReceiverIpMissing);
    } else if (active == kPageNetwork && receiverIps.empty() && receiverIpParts < 4) {
        move.refusal = DisplayText(TextId::kReceiverIpIncomplete);
    } else if ((active == kPageNetwork || active == kPageSerial) &&
               !WizardTargetsProblem(*this).empty()) {
        move.refusal = WizardTargetsProblem(*this);
    } else if (active == kPageNetwork || active == kPageSerial) {
        // One board ticked or listed is the one target, as if chosen alone.
        if (active == kPageSerial && comPorts.size() == 1) {
            comPort = comPorts.front();
        }
        if (active == kPageNetwork && receiverIps.size() == 1) {
            receiverIp = receiverIps.front();
        }
        // The summary formats its text on entry, so it gets the settings first.
        summarySettings = Settings();
        // Only the copy in summarySettings gets the joined names, such as "COM3, COM5". The
        // members comPort and receiverIp keep a single target, since Settings() hands them on as
        // one.
        if (OpensStation(WizardTargetCount(*this))) {
            // The summary and the configuration block name every board.
            std::string names;
            for (const std::string& name :
                 active == kPageSerial ? WizardPorts(*this) : WizardAddresses(*this)) {
                names += (names.empty() ? "" : ", ") + name;
            }
            (active == kPageSerial ? summarySettings.comPort : summarySettings.receiverIp) = names;
        }
        move.page = kPageSummary;
        move.buttons = kWizBack | kWizFinish;
    }
    return move;
}

int WizardFlow::StartPage() const {
    // A wizard opened again with a package already chosen skips the welcome page.
    return packagePath.empty() ? kPageWelcome : kPagePackage;
}

// Stores the package only after two gates: it must open and be valid, and then the trust decision
// must accept it. The signature, product and link type are written on acceptance alone. Without
// keys the system's trust settings decide.
WizardFlow::PackageChoice WizardFlow::ChoosePackage(const std::string& path, RunLog* log,
                                                    const TrustSettings* keys) {
    PackageChoice choice;
    // The links are chosen on the next pages: the link type page refuses one that cannot
    // carry the package (CheckLink). With trusted keys set up, only a package they vouch
    // for may go on.
    PackageAcceptance accepted =
        AcceptPackage(path, nullptr, keys != nullptr ? *keys : SystemTrustSettings(), {}, log);
    const ProductInfo& candidate = accepted.product;
    if (accepted.refusal == PackageAcceptance::Refusal::kCannotOpen ||
        accepted.refusal == PackageAcceptance::Refusal::kInvalid) {
        // The refusal of an unsupported product would show the header's bytes.
        choice.message =
            accepted.validation == kPackageUnsupported && !HeaderNamesProductInText(path)
                ? std::string(DisplayText(TextId::kNotAPackage))
                : accepted.message.Shown();
        // Path and image are dropped together. The empty path is what EntryButtons and StartPage
        // take as "no package chosen".
        packagePath.clear();
        package.reset();
        choice.buttons = kWizBack;
        return choice;
    }
    const TrustDecision& trust = accepted.trust;
    if (!trust.accepted) {
        // The operator reads the refusal in the display language, while the log gets the Chinese
        // text whichever language is shown.
        const Said refusal = TrustRefusal(trust);
        choice.message = refusal.Shown();
        (log != nullptr ? *log : RunLog::Instance()).WriteLine(refusal.chinese);
        packagePath.clear();
        package.reset();
        choice.buttons = kWizBack;
        return choice;
    }
    signature = trust.signature;
    packagePath = path;
    package = std::move(accepted.image);
    // The copy also replaces rates chosen for an earlier package. Moving the image out above does
    // not touch candidate, which refers to another member of accepted.
    product = candidate;
    // Only a first suggestion: the link type page can change it, and Navigate runs CheckLink on
    // whatever is chosen when Next is pressed.
    linkType = candidate.family == kFamilySlave ? Link::kTcp : Link::kCom;
    choice.accepted = true;
    choice.buttons = kWizBack | kWizNext;
    return choice;
}

void WizardFlow::EnterSerialPage() {
    // Without a rate picked by the operator the page reads "default"; a picked one survives
    // leaving the page and coming back.
    if (!product.userBaud) {
        commRateText = "default";
        hiddenRate = 0;
    }
}

// The choice goes into the flow's own product, which Settings() points to, so settings already
// handed out see it too. Index 4 stores 19200, and CommRateIndex then finds 4 again.
void WizardFlow::ChooseCommRate(int index) {
    const int32_t rate = CommRateForIndex(index);
    commRateText = std::to_string(rate);
    product.userBaud = true;
    product.commBaud = rate;
}

void WizardFlow::ChooseDownloadRate(int index) {
    const int32_t rate = DownloadRateForIndex(index);
    downloadRateText = std::to_string(rate);
    product.downloadBaud = rate;
}

int WizardFlow::CommRateIndex() const {
    // The start index serves two cases: no rate picked yet, and a picked rate that is not in the
    // table.
    return product.userBaud ? IndexOf(CommRates(), product.commBaud, kCommRateStartIndex)
                            : kCommRateStartIndex;
}

int WizardFlow::DownloadRateIndex() const {
    return IndexOf(DownloadRates(), product.downloadBaud, 0);
}

// Builds two texts from the same settings: summaryText, which Finish logs, and summaryShown in the
// display language. The reference returned is to a member, so the next call changes what it refers
// to.
const std::string& WizardFlow::EnterSummary() {
    summaryText =
        BuildConfigurationSummary(summarySettings, product) + SignerSummaryLine(signature);
    const Language shown = DisplayLanguage();
    summaryShown =
        ScreenSummary(summarySettings, product, shown) + SignerSummaryLine(signature, shown);
    return summaryShown;
}

void WizardFlow::Finish(RunLog* log) const {
    // Logs the text of the last EnterSummary; choices made since then are not in it.
    WriteConfigurationLog(summaryText, log);
}

std::string WizardFlow::AddReceiverIp(const std::string& ip, int parts) {
    if (IsMissingAddress(ip)) {
        return std::string(DisplayText(TextId::kReceiverIpMissing));
    }
    if (parts < 4) {
        return std::string(DisplayText(TextId::kReceiverIpIncomplete));
    }
    // An address already listed is not added again, yet the result is empty as for a new one, so
    // the caller sees no error. The comparison is by exact text.
    if (std::find(receiverIps.begin(), receiverIps.end(), ip) == receiverIps.end()) {
        receiverIps.push_back(ip);
    }
    return {};
}

UpgradeSettings WizardFlow::Settings() {
    UpgradeSettings s;
    s.packagePath = packagePath;
    // Only the image of the path the pages hold: anything else is read from that path.
    if (package != nullptr && package->Path() == packagePath) {
        s.package = package;
    }
    // The settings borrow the flow's product, so the flow must outlive every use of them.
    s.product = &product;
    s.linkType = linkType;
    s.autoRestart = autoRestart != 0;
    s.receiverIp = receiverIp;
    s.receiverPort = kDefaultReceiverPort;
    s.rebootAfterUpgrade = rebootAfterUpgrade;
    s.comPort = comPort;
    return s;
}

}  // namespace qxv
