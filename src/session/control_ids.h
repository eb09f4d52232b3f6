/* Resource and control numbers of every dialog, shared by the C++ faces and the Windows
   resource script. The resource compiler reads only the #define lines; C++ code uses the
   constants below them. */
#ifndef QXV_SESSION_CONTROL_IDS_H
#define QXV_SESSION_CONTROL_IDS_H

/* Dialog templates. */
#define QXV_IDD_ABOUTBOX 100
#define QXV_IDD_MAIN 102
#define QXV_IDD_LINK_TYPE 107
#define QXV_IDD_NETWORK 108
#define QXV_IDD_PACKAGE 109
#define QXV_IDD_WELCOME 130
#define QXV_IDD_SERIAL 146
#define QXV_IDD_SUMMARY 147

/* Strings: the About item of the system menu, the welcome title, the sockets failure and
   the welcome explanation. */
#define QXV_IDS_ABOUTBOX 101
#define QXV_IDS_WELCOME_TITLE 102
#define QXV_IDS_SOCKETS_FAILED 103
#define QXV_IDS_WELCOME_TEXT 104

/* Icon, header band, welcome picture. */
#define QXV_IDR_MAINFRAME 128
#define QXV_IDB_WELCOME 138
#define QXV_IDB_HEADER 140

/* The system menu's About item. */
#define QXV_IDM_ABOUTBOX 0x0010

/* Main window. */
#define QXV_IDC_INFO_BOX 1003
#define QXV_IDC_PROGRESS 1004
#define QXV_IDC_START 1005
#define QXV_IDC_EXIT 1006
#define QXV_IDC_SETTINGS 1007
#define QXV_IDC_VERDICT_TITLE 1008
#define QXV_IDC_VERDICT_TEXT 1009
#define QXV_IDC_ABOUT_RUN_LOG 1010 /* About box: where the run log is */

/* Wizard pages. */
#define QXV_IDC_LINK_TCP 1011
#define QXV_IDC_RECEIVER_IP 1012
#define QXV_IDC_RECEIVER_PORT 1013
#define QXV_IDC_WELCOME_TITLE 1014
#define QXV_IDC_WELCOME_TEXT 1015
#define QXV_IDC_PACKAGE_PATH 1016
#define QXV_IDC_BROWSE 1017
#define QXV_IDC_REBOOT 1019
#define QXV_IDC_LINK_COM 1020
#define QXV_IDC_PORT_LIST 1021
#define QXV_IDC_COMM_RATE_TEXT 1022 /* serial page; the summary page's edit box is 1022 too */
#define QXV_IDC_SUMMARY_TEXT 1022
#define QXV_IDC_HIDDEN_RATE 1023
#define QXV_IDC_CONFIRM_RATE 1024
#define QXV_IDC_AUTO_RESTART 1025
#define QXV_IDC_DOWNLOAD_RATE_TEXT 1026
#define QXV_IDC_COMM_RATE_LIST 1029
#define QXV_IDC_DOWNLOAD_RATE_LIST 1030

/* The property sheet's own controls. */
#define QXV_IDC_SHEET_NEXT 12324
#define QXV_IDC_SHEET_HEADER_LINE 12327

#ifndef RC_INVOKED
namespace qxv {

inline constexpr int kIdInfoBox = QXV_IDC_INFO_BOX;
inline constexpr int kIdProgress = QXV_IDC_PROGRESS;
inline constexpr int kIdStart = QXV_IDC_START;
inline constexpr int kIdExit = QXV_IDC_EXIT;
inline constexpr int kIdSettings = QXV_IDC_SETTINGS;
inline constexpr unsigned kIdmAboutBox = QXV_IDM_ABOUTBOX;

// Modal results of the wizard sheet.
inline constexpr int kIdCancel = 2;
inline constexpr int kIdWizFinish = 12325;

// Wizard button states, as a mask.
inline constexpr int kWizBack = 1;
inline constexpr int kWizNext = 2;
inline constexpr int kWizFinish = 4;
inline constexpr int kWizDisabledFinish = 8;

// Button codes: what Navigate is asked to do, and what a press of a button means.
inline constexpr int kBtnBack = 0;
inline constexpr int kBtnNext = 1;
inline constexpr int kBtnFinish = 2;
inline constexpr int kBtnOk = 3;
inline constexpr int kBtnApply = 4;
inline constexpr int kBtnCancel = 5;
inline constexpr int kBtnHelp = 6;

// Page indices, in the order the sheet adds them.
inline constexpr int kPageWelcome = 0;
inline constexpr int kPagePackage = 1;
inline constexpr int kPageLinkType = 2;
inline constexpr int kPageNetwork = 3;
inline constexpr int kPageSerial = 4;
inline constexpr int kPageSummary = 5;
inline constexpr int kPageCount = 6;

}  // namespace qxv
#endif

#endif
