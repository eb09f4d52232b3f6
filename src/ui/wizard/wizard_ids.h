#pragma once
// Numbers and texts the wizard shares with its pages and with start-up.

namespace qxv {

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

inline constexpr const char* kWizardCaption = "QX Vantorix 向导";
inline constexpr const char* kWizardHeaderCaption = "Quellis-Vantorix , 版本0.6 ";
inline constexpr const char* kWizardTitle = "Quellis RVK Vantorix Tools";
inline constexpr const char* kPageCaption = "QX_Vantorix";

inline constexpr const char* kBackText = "上一步";
inline constexpr const char* kNextText = "下一步";
inline constexpr const char* kFinishText = "完成";
inline constexpr const char* kCancelText = "取消";

}  // namespace qxv
