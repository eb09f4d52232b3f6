#pragma once
// Names, versions and texts that the program shows in more than one place.

namespace qxv {

inline constexpr const char* kAppName = "QX_Vantorix";
inline constexpr const char* kMainWindowCaption = "QX_Vantorix 4.1.5";
inline constexpr const char* kLogStartLine = "QX_Vantorix 开始运行!";
inline constexpr const char* kLogEndLine = "QX_Vantorix 运行结束!";
inline constexpr const char* kDefaultReceiverPort = "3453";
// TCP chosen for a product that only the serial link serves; %s: the product name.
inline constexpr const char* kTcpRefusedFormat = "%s 不支持TCP连接方式, 请重新选择 !";

}  // namespace qxv
