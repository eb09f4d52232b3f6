#pragma once
// The configuration wizard without widgets: what the operator has chosen so far, and
// every decision the wizard makes on it (which page comes next, which buttons a page
// offers, whether a package or a link is accepted, the settings record, the summary and
// the configuration block written on Finish). A face reads and writes its controls and
// asks the flow; the flow never shows anything itself.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/upgrade_settings.h"
#include "package/package_signature.h"
#include "package/package_trust.h"
#include "package/product.h"

namespace qxv {

class PackageImage;

class RunLog;

// The rates the serial page offers, for every face, and the index the communication
// list starts at ("115200").
std::span<const int32_t> CommRates();
std::span<const int32_t> DownloadRates();
inline constexpr int kCommRateStartIndex = 7;
// The rate for an index of the communication list (115200 for no selection or any other
// index) and of the download list (115200 unless the second or third entry).
int32_t CommRateForIndex(int index);
int32_t DownloadRateForIndex(int index);
bool IsOfferedCommRate(int64_t rate);
bool IsOfferedDownloadRate(int64_t rate);

class WizardFlow {
  public:
    // What the wizard does after a button: the page to activate (-1: stay), the buttons
    // to post after it (-1: leave them) and, for a refusal, the message-box text (in the
    // display language).
    struct Move {
        int page = -1;
        int buttons = -1;
        std::string refusal;
    };

    // The outcome of choosing a package file: accepted (the product is the package's,
    // the link type preset by its family) or refused, with the box text to show in the
    // display language (empty when the file could not be opened: nothing is shown then;
    // the run log keeps the Chinese text). buttons: the package page's new button states.
    struct PackageChoice {
        bool accepted = false;
        std::string message;
        int buttons = 0;
    };

    // The buttons a page posts when it is entered, or -1 for a page that posts none.
    // portSelected: the serial page's port text is not empty.
    int EntryButtons(int page, bool portSelected) const;

    // The sheet's navigation from the active page for a Back (kBtnBack) or Next (kBtnNext);
    // any other action is no move. Next from the network page refuses a receiver address
    // that is empty or 0.0.0.0, or that has a part left blank (receiverIpParts), unless
    // addresses are listed; several targets that cannot run together are refused; Next from the
    // network or the serial page first copies the settings for the summary. Every face's own moves
    // (the welcome and package pages' default Next, Back) go to the neighbouring index.
    Move Navigate(int active, int action, bool portSelected);

    // The page the wizard opens on: the welcome page, or the package page when it is
    // opened again over choices made before.
    int StartPage() const;

    // Validates the file at path (findings go to log, the process-wide run log when null).
    // A file whose header names no product in text is said to be no package at all. keys:
    // what it is judged by; null: the system's trusted-keys folders.
    PackageChoice ChoosePackage(const std::string& path, RunLog* log = nullptr,
                                const TrustSettings* keys = nullptr);

    // The serial page is entered: without a rate of the operator's the communication rate
    // reads "default" again.
    void EnterSerialPage();
    // A rate picked from the serial page's lists, by index; it goes straight into the
    // product record.
    void ChooseCommRate(int index);
    void ChooseDownloadRate(int index);
    // The entries a serial page that is built again shows selected: the operator's rates,
    // or the lists' starting entries.
    int CommRateIndex() const;
    int DownloadRateIndex() const;

    // The summary page is entered: its text in the display language, formatted from the
    // settings copied by the last Next (summaryText gets the run log's).
    const std::string& EnterSummary();
    // Finish: the summary goes to log (the process-wide run log when null) between its
    // marker lines.
    void Finish(RunLog* log = nullptr) const;

    // Adds a typed address (parts: how many of its four parts are filled in) to the
    // receivers listed; the refusal's text when it is blank or incomplete (an address
    // listed already is not listed twice).
    std::string AddReceiverIp(const std::string& ip, int parts);

    // A new settings record from the choices as they stand; product refers to this flow's
    // record.
    UpgradeSettings Settings();

    // The choices, as the pages keep them.
    std::string packagePath;
    // The accepted package as it was read and validated: the runs send this image. A
    // package chosen again is read again, into a new image.
    std::shared_ptr<const PackageImage> package;
    ProductInfo product;         // empty until a package is accepted
    SignatureCheck signature;    // the accepted package's signature
    Link linkType = Link::kTcp;  // kNone when neither is chosen
    std::string receiverIp;
    int receiverIpParts = 4;   // how many of the address's four parts the operator filled in
    std::string receiverPort;  // the hidden port box's text; never used
    bool rebootAfterUpgrade = false;
    std::string comPort;
    // Several boards at once: the ports ticked in the serial page's list and the addresses
    // in the network page's list (see session/wizard_targets.h). Empty: the one above.
    std::vector<std::string> comPorts;
    std::vector<std::string> receiverIps;
    int32_t autoRestart = 0;  // the three-state box: 0 clear, 1 ticked, 2 grey
    int32_t hiddenRate = 0;
    std::string commRateText = "Default";
    std::string downloadRateText = "Default";
    UpgradeSettings summarySettings;  // copied by Next before the summary is entered
    std::string summaryText;          // as the run log records it
    std::string summaryShown;         // as the summary page shows it, in the display language
};

}  // namespace qxv
