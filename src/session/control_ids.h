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

/* Strings: the sockets failure. */
#define QXV_IDS_SOCKETS_FAILED 103

/* Icon, header band, welcome picture. */
#define QXV_IDR_MAINFRAME 128
#define QXV_IDB_WELCOME 138
#define QXV_IDB_HEADER 140
#define QXV_IDB_WELCOME_2X 139 /* the same pictures drawn at twice the size, for high DPI */
#define QXV_IDB_HEADER_2X 141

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
#define QXV_IDC_TARGET 1031          /* main window: the target the next Start uses */
#define QXV_IDC_OPEN_LOG_FOLDER 1032 /* main window: opens the run log's folder */
#define QXV_IDC_PORT_REFRESH 1033    /* serial page: lists the ports again */
#define QXV_IDC_PORT_ADD 1034        /* serial page: the typed port into the port list */
#define QXV_IDC_ADDRESS_ADD 1035     /* network page: the address into the address list */
#define QXV_IDC_ADDRESS_REMOVE 1036  /* network page: the selected address out of it */
#define QXV_IDC_PORT_CHECKS 1037     /* serial page: the ports to upgrade at once, ticked */
#define QXV_IDC_ADDRESS_LIST 1038    /* network page: the receivers to upgrade at once */

/* Labels: the main window's, the About box's and the wizard pages'. */
#define QXV_IDC_INFO_LABEL 1201
#define QXV_IDC_PROGRESS_LABEL 1202
#define QXV_IDC_ABOUT_TOOL 1203
#define QXV_IDC_ABOUT_VERSION 1204
#define QXV_IDC_CHOOSE_PACKAGE_LABEL 1205
#define QXV_IDC_FILE_NAME_LABEL 1206
#define QXV_IDC_LINK_TYPE_LABEL 1207
#define QXV_IDC_NETWORK_LABEL 1208
#define QXV_IDC_RECEIVER_IP_LABEL 1209
#define QXV_IDC_RECEIVER_PORT_LABEL 1210
#define QXV_IDC_SERIAL_LABEL 1211
#define QXV_IDC_PORT_LABEL 1212
#define QXV_IDC_COMM_RATE_LABEL 1213
#define QXV_IDC_DOWNLOAD_RATE_LABEL 1214
#define QXV_IDC_RESTART_HINT 1215
#define QXV_IDC_SUMMARY_LABEL 1216

/* The property sheet's own controls. */
#define QXV_IDC_SHEET_CANCEL 2
#define QXV_IDC_SHEET_BACK 12323
#define QXV_IDC_SHEET_NEXT 12324
#define QXV_IDC_SHEET_FINISH 12325
#define QXV_IDC_SHEET_HEADER_LINE 12327

#ifndef RC_INVOKED
namespace qxv {

inline constexpr int kIdInfoBox = QXV_IDC_INFO_BOX;
inline constexpr int kIdProgress = QXV_IDC_PROGRESS;
inline constexpr int kIdStart = QXV_IDC_START;
inline constexpr int kIdExit = QXV_IDC_EXIT;
inline constexpr int kIdSettings = QXV_IDC_SETTINGS;
inline constexpr unsigned kIdmAboutBox = QXV_IDM_ABOUTBOX;

// The wizard sheet where a dialog id is asked for: it has no template of its own.
inline constexpr int kIdWizardSheet = 0;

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
