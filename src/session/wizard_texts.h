#pragma once
// The wizard sheet's captions and button texts, for every face.

namespace qxv {

inline constexpr const char* kWizardCaption = "QX Vantorix 向导";
inline constexpr const char* kWizardHeaderCaption = "Quellis-Vantorix , 版本0.6 ";
inline constexpr const char* kWizardTitle = "Quellis RVK Vantorix Tools";
inline constexpr const char* kPageCaption = "QX_Vantorix";

inline constexpr const char* kBackText = "上一步";
inline constexpr const char* kNextText = "下一步";
inline constexpr const char* kFinishText = "完成";
inline constexpr const char* kCancelText = "取消";

}  // namespace qxv
