#pragma once
// Texts both GUIs show in the upgrade window, its About box and the wizard's refusals, kept
// together so that a display-language catalogue can take them over. The Chinese ones are
// the operator's words; the explanations of a failed run are English, as the command line
// tool gives them.

namespace qxv {

// The button beside Start that reopens the wizard.
inline constexpr const char* kSettingsButtonText = "设置…";

// The information box's first line and the About box's line: %s is the run log's path.
inline constexpr const char* kRunLogPathFormat = "运行日志: %s";
// The About box's line when no run log could be created.
inline constexpr const char* kNoRunLogText = "运行日志: 未创建";

// The line that starts every run after the first in the information box.
inline constexpr const char* kRunSeparatorLine = "────────────────────────────────────────";

// The verdict under the progress bar. %s: the run's duration ("1:23"), the failed step.
inline constexpr const char* kVerdictSucceededFormat = "升级成功, 用时 %s";
inline constexpr const char* kVerdictFailedFormat = "升级失败 (%s)";
inline constexpr const char* kVerdictFailedText = "升级失败";
inline constexpr const char* kVerdictStoppedText = "升级已停止";

// Explanations of the failures whose step carries no explanation of its own.
// %s: the port, then " (the system said: ...)" or nothing, then the Settings button's text.
inline constexpr const char* kOpenPortExplanationFormat =
    "the serial port %s did not open%s: check the port's name, that the adapter is plugged in "
    "and that no other program uses the port, then choose the port again with %s";
inline constexpr const char* kSystemSaidFormat = " (the system said: %s)";
// %s: the port.
inline constexpr const char* kLinkLostExplanationFormat =
    "the serial device %s failed during the upgrade (an unplugged adapter or a powered-off "
    "board): check the connection and the power, then run the upgrade again";
// %s: the last line the run showed.
inline constexpr const char* kLastLineExplanationFormat =
    "the run's last line was \"%s\"; the run log holds every line of the run";

// How the explanations name the wizard's choices (they name the command line's options
// otherwise).
inline constexpr const char* kRateChoiceText = "chosen on the serial page";
inline constexpr const char* kRestartChoiceText = "自动重启升级";

// The package page's box for a file whose header names no product in text.
inline constexpr const char* kNotAPackageText =
    "不是升级包文件: 文件头中没有可识别的产品名称!\n"
    "not an upgrade package: the header names no known product";

// The network page's box when Next finds no address.
inline constexpr const char* kReceiverIpMissingText =
    "请输入接收机的IP地址 !\n"
    "the receiver's IP address is empty or 0.0.0.0: enter the receiver's address";

}  // namespace qxv
