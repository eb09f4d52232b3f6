#pragma once
// Names, versions and texts that the program shows in more than one place.

#include "core/version.h"

namespace qxv {

inline constexpr const char* kAppName = "QX_Vantorix";
inline constexpr const char* kMainWindowCaption = "QX_Vantorix " QXV_VERSION;
inline constexpr const char* kLogStartLine = "QX_Vantorix 开始运行!";
inline constexpr const char* kLogEndLine = "QX_Vantorix 运行结束!";
inline constexpr const char* kDefaultReceiverPort = "3453";

}  // namespace qxv
