/*
 * Maps control ids to catalogue texts: one constant table per dialog, all gathered in kDialogs,
 * which the lookups scan from the front, first for the dialog and then for the control. A control
 * number alone does not identify a text, because 1022 is in use on both the serial and the summary
 * page, so a lookup needs the dialog as well. The tables are constants with static storage, so the
 * spans and references handed out stay valid while the program runs.
 */
#include "session/dialog_texts.h"

#include "session/control_ids.h"

namespace qxv {

namespace {

constexpr ControlText kMainWindow[] = {
    {QXV_IDC_INFO_LABEL, TextId::kInfo},
    {QXV_IDC_PROGRESS_LABEL, TextId::kDownloadProgress},
    {QXV_IDC_START, TextId::kStart},
    {QXV_IDC_EXIT, TextId::kExit},
    {QXV_IDC_SETTINGS, TextId::kSettingsButton},
    {QXV_IDC_OPEN_LOG_FOLDER, TextId::kOpenLogFolder},
};

constexpr ControlText kAboutBox[] = {
    {QXV_IDC_ABOUT_TOOL, TextId::kAboutTool},
    {QXV_IDC_ABOUT_VERSION, TextId::kAboutVersion},
};

// These numbers belong to the property sheet's own buttons and not to a template, so the table is
// filed under kIdWizardSheet.
constexpr ControlText kWizardSheet[] = {
    {QXV_IDC_SHEET_BACK, TextId::kBack},
    {QXV_IDC_SHEET_NEXT, TextId::kNext},
    {QXV_IDC_SHEET_FINISH, TextId::kFinish},
    {QXV_IDC_SHEET_CANCEL, TextId::kCancel},
};

constexpr ControlText kWelcomePage[] = {
    {QXV_IDC_WELCOME_TITLE, TextId::kWelcomeTitle},
    {QXV_IDC_WELCOME_TEXT, TextId::kWelcomeText},
};

constexpr ControlText kPackagePage[] = {
    {QXV_IDC_CHOOSE_PACKAGE_LABEL, TextId::kChoosePackage},
    {QXV_IDC_FILE_NAME_LABEL, TextId::kFileName},
    {QXV_IDC_BROWSE, TextId::kBrowse},
};

constexpr ControlText kLinkTypePage[] = {
    {QXV_IDC_LINK_TYPE_LABEL, TextId::kLinkType},
};

constexpr ControlText kNetworkPage[] = {
    {QXV_IDC_NETWORK_LABEL, TextId::kNetworkSetup},
    {QXV_IDC_RECEIVER_IP_LABEL, TextId::kReceiverIp},
    {QXV_IDC_RECEIVER_PORT_LABEL, TextId::kReceiverPort},
    {QXV_IDC_REBOOT, TextId::kRebootAfter},
    {QXV_IDC_ADDRESS_ADD, TextId::kAddTarget},
    {QXV_IDC_ADDRESS_REMOVE, TextId::kRemoveTarget},
};

constexpr ControlText kSerialPage[] = {
    {QXV_IDC_SERIAL_LABEL, TextId::kSerialSetup},
    {QXV_IDC_PORT_LABEL, TextId::kCommPort},
    {QXV_IDC_COMM_RATE_LABEL, TextId::kCommBaud},
    {QXV_IDC_DOWNLOAD_RATE_LABEL, TextId::kDownloadBaud},
    {QXV_IDC_RESTART_HINT, TextId::kRestartHint},
    {QXV_IDC_AUTO_RESTART, TextId::kAutoRestart},
    {QXV_IDC_CONFIRM_RATE, TextId::kConfirmRates},
    {QXV_IDC_PORT_REFRESH, TextId::kRefreshPorts},
    {QXV_IDC_PORT_ADD, TextId::kAddTarget},
};

constexpr ControlText kSummaryPage[] = {
    {QXV_IDC_SUMMARY_LABEL, TextId::kSummaryTitle},
};

// The first entry with a matching id wins, so a second entry for the same dialog would not be
// reached by TextsOfDialog.
constexpr DialogTexts kDialogs[] = {
    {QXV_IDD_MAIN, TextId::kNone, kMainWindow},
    {QXV_IDD_ABOUTBOX, TextId::kAboutCaption, kAboutBox},
    {kIdWizardSheet, TextId::kWizardCaption, kWizardSheet},
    {QXV_IDD_WELCOME, TextId::kNone, kWelcomePage},
    {QXV_IDD_PACKAGE, TextId::kNone, kPackagePage},
    {QXV_IDD_LINK_TYPE, TextId::kNone, kLinkTypePage},
    {QXV_IDD_NETWORK, TextId::kNone, kNetworkPage},
    {QXV_IDD_SERIAL, TextId::kNone, kSerialPage},
    {QXV_IDD_SUMMARY, TextId::kNone, kSummaryPage},
};

// Static so that TextsOfDialog can return a reference to it. Its id, -1, equals no id in kDialogs,
// and its empty span makes the loop in ControlDisplayText run zero times, which ends in "".
constexpr DialogTexts kNoTexts{-1, TextId::kNone, {}};

}  // namespace

std::span<const DialogTexts> AllDialogTexts() {
    return kDialogs;
}

const DialogTexts& TextsOfDialog(int dialog) {
    for (const DialogTexts& texts : kDialogs) {
        if (texts.dialog == dialog) {
            return texts;
        }
    }
    return kNoTexts;
}

const char* ControlDisplayText(int dialog, int control) {
    for (const ControlText& entry : TextsOfDialog(dialog).controls) {
        if (entry.control == control) {
            return DisplayText(entry.text);
        }
    }
    return "";
}

}  // namespace qxv
