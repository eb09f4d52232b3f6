// Every text the program shows in the display language, in one list:
// X(name, key, Chinese, English). The Chinese text is the one the run log, the records
// and the JSON events carry; it is never reworded. Formats take printf conversions, the
// same ones in the same order in both languages. Included by text_catalogue.h and .cpp
// only.

#include "core/version.h"

// clang-format off
#define QXV_TEXT_LIST(X) \
    /* the upgrade engines' steps */ \
    X(kUserBaud, "user-baud", "使用用户指定的波特率!", "Using the baud rate you chose!") \
    X(kPortSetupFailedRetry, "port-setup-failed", "初始化串口:%s失败, 请重新选择串口 !", "Cannot set up serial port %s; choose another port!") \
    X(kPortSetupFailed, "port-setup-failed-log", "初始化串口:%s失败!", "Cannot set up serial port %s!") \
    X(kPortOpenFailed, "port-open-failed", "打开串口:%s失败, 请重新选择串口 !", "Cannot open serial port %s; choose another port!") \
    X(kPortOpened, "port-opened", "打开串口:%s成功!", "Serial port %s is open!") \
    X(kFileOpenFailed, "file-open-failed", "打开文件%s失败!", "Cannot open file %s!") \
    X(kFirmwareEmpty, "firmware-empty", "Firmware文件内容为空!", "The firmware file is empty!") \
    X(kFileReadError, "file-read-error", "文件读取出错!", "Error reading the package file!") \
    X(kFileReadOk, "file-read-ok", "文件读取正确!", "Package file read!") \
    X(kResetReceiver, "reset-receiver", "请复位接收机......", "Reset the receiver now......") \
    X(kDaemonSending, "daemon-sending", "开始下载守护程序......", "Sending the daemon program......") \
    X(kDaemonSendFailed, "daemon-send-failed", "下载守护程序失败!", "Sending the daemon program failed!") \
    X(kDaemonSent, "daemon-sent", "下载守护程序成功!", "Daemon program sent!") \
    X(kDaemonQueryFailed, "daemon-query-failed", "查询守护程序状态失败!", "Querying the daemon program failed!") \
    X(kDaemonStateError, "daemon-state-error", "守护程序状态错误!", "The daemon program did not confirm!") \
    X(kDaemonRunning, "daemon-running", "守护程序状态正常......", "The daemon program runs......") \
    X(kProductUnchecked, "product-unchecked", "Firmware 产品名称: KA731 ! ", "Firmware product name: KA731 ! ") \
    X(kVersionQueryFailed, "version-query-failed", "发送版本查询命令失败!", "Sending the version query failed!") \
    X(kVersionQuerySent, "version-query-sent", "发送版本查询命令成功!", "Version query sent!") \
    X(kVersionReadFailed, "version-read-failed", "读取版本查询结果失败!", "Reading the version answer failed!") \
    X(kBoardProduct, "board-product", "板卡产品名称: %s !", "Board product name: %s !") \
    X(kVersionQueryAgain, "version-query-again", "重新 进行版本信息验证 !", "Querying the version again !") \
    X(kProductMismatch, "product-mismatch", "产品名称验证失败, 请重新选择升级包文件!", "Product name check failed; choose another package!") \
    X(kProductVerified, "product-verified", "产品名称验证成功!", "Product name verified!") \
    X(kLoadCommandFailed, "load-command-failed", "发送下载命令失败!", "Sending the load command failed!") \
    X(kLoadCommandSent, "load-command-sent", "发送下载命令成功!", "Load command sent!") \
    X(kModuleSending, "module-sending", "开始下载模块%s ......", "Sending module %s ......") \
    X(kImageSendFailed, "image-send-failed", "下载Image失败!", "Sending the image failed!") \
    X(kImageSent, "image-sent", "下载Image成功!", "Image sent!") \
    X(kModuleUnconfirmed, "module-unconfirmed", "查询接收机下载状态失败!", "The receiver did not confirm the module!") \
    X(kModuleConfirmed, "module-confirmed", "查询接收机下载状态成功!", "The receiver confirmed the module!") \
    X(kResetCommandFailed, "reset-command-failed", "发送复位命令失败!", "Sending the reset command failed!") \
    X(kResetCommandSent, "reset-command-sent", "发送复位命令成功!", "Reset command sent!") \
    X(kResetUnconfirmed, "reset-unconfirmed", "查询接收机复位状态失败!", "The receiver did not confirm the reset!") \
    X(kUpgradeDone, "upgrade-done", "升级成功完成!", "Upgrade completed successfully!") \
    X(kUpgradeFailed, "upgrade-failed", "升级失败!", "Upgrade failed!") \
    X(kRestartingLog, "restarting-board-log", "正在自动重启板卡", "Restarting the board") \
    X(kRestarting, "restarting-board", "正在自动重启板卡!", "Restarting the board!") \
    X(kPowerCycleNow, "power-cycle-now", "请对板卡重新上电......", "Power-cycle the board now......") \
    X(kUpdaterNotReached, "updater-not-reached", "进入升级状态未成功，请手动重启板卡，然后点击开始升级!", "The board did not enter upgrade mode; restart it by hand, then start again!") \
    X(kProductModeReady, "product-mode-ready", "板卡确认为产品模式,准备传输升级包!", "The board is in product mode; sending the package!") \
    X(kProductModeSetting, "product-mode-setting", "板卡为非产品模式,正在设置产品模式!", "The board is not in product mode; setting it!") \
    X(kPackageMinutes, "package-minutes", "下载升级包大约需要 %d 分钟 !", "Sending the package takes about %d min !") \
    X(kPackageSending, "package-sending", "下载升级包进行中, 请耐心等待......", "Sending the package, please wait......") \
    X(kTimerFailed, "timer-failed", "启动Timer失败", "Cannot start the timer") \
    X(kPackageSendFailed, "package-send-failed", "下载升级包失败!", "Sending the package failed!") \
    X(kPackageSent, "package-sent", "下载升级包完成!", "Package sent!") \
    X(kBoardWriting, "board-writing", "板卡内部固件更新中,大概需要1-3分钟,请不要断电!", "The board writes its firmware (1-3 min); keep it powered!") \
    X(kVerdictTimeout, "verdict-timeout", "查询升级后状态超时!", "No upgrade result from the board in time!") \
    X(kVerdictFailed, "verdict-failed", "查询升级后状态为失败!", "The board reports that its upgrade failed!") \
    X(kBoardUpgraded, "board-upgraded", "板卡升级成功!", "Board upgraded successfully!") \
    /* the configuration summary: run log and summary page */ \
    X(kSummaryTcp, "summary-tcp", "产线名称:\t%s \r\n产品名称:\t%s \r\n升级包文件:\t%s\r\n升级方式:\t网络\r\n接收机IP:\t%s\r\nTCP端口:\t%s\r\n升级后自动重启接收机:\t%s\r\n", "Product line:\t%s \r\nProduct:\t%s \r\nPackage:\t%s\r\nLink:\tnetwork\r\nReceiver IP:\t%s\r\nTCP port:\t%s\r\nRestart receiver after upgrade:\t%s\r\n") \
    X(kSummarySerial, "summary-serial", "产线名称:\t%s \r\n产品名称:\t%s \r\n升级包文件:\t%s\r\n升级方式:\t串口\r\n本地串口:\t%s\r\n波特率:       \t%u\r\n", "Product line:\t%s \r\nProduct:\t%s \r\nPackage:\t%s\r\nLink:\tserial\r\nSerial port:\t%s\r\nBaud rate:       \t%u\r\n") \
    X(kSummarySerialDefault, "summary-serial-default", "产线名称:\t%s \r\n产品名称:\t%s \r\n升级包文件:\t%s\r\n升级方式:\t串口\r\n本地串口:\t%s\r\n波特率:       \tdefault\r\n", "Product line:\t%s \r\nProduct:\t%s \r\nPackage:\t%s\r\nLink:\tserial\r\nSerial port:\t%s\r\nBaud rate:       \tdefault\r\n") \
    X(kYes, "yes", "是", "yes") \
    X(kNo, "no", "否", "no") \
    X(kSignerKey, "signer-key", "签名密钥:\t%s", "Signing key:\t%s") \
    /* the package's checks: message boxes and the command line */ \
    X(kUnsupportedProduct, "unsupported-product", "不支持的产品线名称:%s", "Unsupported product line: %s") \
    X(kPackageContentError, "package-content-error", "升级包文件内容错误!", "The package's content is damaged!") \
    X(kPackageTooLarge, "package-too-large", "升级包过大: %llu 字节, 升级包最多 %llu 字节 (32 位长度)!", "The package is too large: %llu bytes; a package holds at most %llu bytes (32-bit lengths)!") \
    X(kModelTooLongForTcp, "model-too-long-for-tcp", "产品型号 %s 长 %zu 字节, TCP 握手记录最多容纳 %zu 字节: 请通过串口升级 !", "The model %s is %zu bytes long; the TCP handshake holds at most %zu: upgrade it over a serial port !") \
    X(kTooLargeForSerial, "too-large-for-serial", "升级包 %llu 字节, 串口一次传输最多 %llu 字节: 请通过 TCP 升级 !", "The package is %llu bytes; one transfer over a serial port carries at most %llu: upgrade it over TCP !") \
    X(kNotRegularFile, "not-regular-file", "升级包不是普通文件:%s (%s)", "The package is not a regular file: %s (%s)") \
    X(kTcpRefused, "tcp-refused", "%s 不支持TCP连接方式, 请重新选择 !", "%s cannot be upgraded over TCP; choose the serial link !") \
    X(kSignatureRefused, "signature-refused", "升级包签名验证失败: %s", "The package's signature was not accepted: %s") \
    X(kRunLogOpenFailed, "run-log-open-failed", "无法创建运行日志文件 %s: %s\n程序将继续运行, 但不记录运行日志.", "Cannot create the run log %s: %s\nThe program goes on without a run log.") \
    /* the wizard */ \
    X(kWizardCaption, "wizard-caption", "QX Vantorix 向导", "QX Vantorix Wizard") \
    X(kWizardHeaderCaption, "wizard-header-caption", "Quellis-Vantorix , 版本0.6 ", "Quellis-Vantorix , version 0.6 ") \
    X(kBack, "back", "上一步", "< Back") \
    X(kNext, "next", "下一步", "Next >") \
    X(kFinish, "finish", "完成", "Finish") \
    X(kCancel, "cancel", "取消", "Cancel") \
    X(kWelcomeTitle, "welcome-title", "欢迎使用Vantorix-" QXV_VERSION, "Welcome to Vantorix-" QXV_VERSION) \
    X(kWelcomeText, "welcome-text", "Vantorix 是用来升级接收机Firmware的PC端工具,在点击\"下一步\"之前,请确保接收机跟PC之间通讯连接正确,并且合适的升级包文件已经存在本地PC上. ", "Vantorix upgrades a receiver's firmware from this PC. Before you click \"Next\", make sure the receiver is connected to the PC and the right upgrade package is on this PC. ") \
    X(kChoosePackage, "choose-package", "选择升级包文件:", "Upgrade package:") \
    X(kFileName, "file-name", "文件名:", "File:") \
    X(kBrowse, "browse", "浏览", "Browse...") \
    X(kLinkType, "link-type", "通讯类型:", "Link:") \
    X(kNetworkSetup, "network-setup", "网络配置:", "Network:") \
    X(kReceiverIp, "receiver-ip", "接收机IP地址:", "Receiver IP:") \
    X(kReceiverPort, "receiver-port", "接收机TCP端口:", "TCP port:") \
    X(kRebootAfter, "reboot-after", "升级后重启接收机:", "Restart receiver:") \
    X(kSerialSetup, "serial-setup", "串口配置:", "Serial port:") \
    X(kCommPort, "comm-port", "通信串口:", "Port:") \
    X(kCommBaud, "comm-baud", "通信波特率:", "Comm baud:") \
    X(kDownloadBaud, "download-baud", "下载波特率:", "Load baud:") \
    X(kRestartHint, "restart-hint", "升级需板卡重启,默认需手动重启.如需自动重启,请选中右侧自动重启升级选项.", "The board restarts for the upgrade: by hand by default. Tick Auto restart to let the tool restart it.") \
    X(kAutoRestart, "auto-restart", "自动重启升级", "Auto restart") \
    X(kConfirmRates, "confirm-rates", "确认更改波特率", "Apply rates") \
    X(kSummaryTitle, "summary-title", " 配置信息汇总:", " Summary:") \
    /* the upgrade window and the about box */ \
    X(kInfo, "info", "信息:", "Log:") \
    X(kDownloadProgress, "download-progress", "固件下载进度:", "Progress:") \
    X(kStart, "start", "开始升级", "Start") \
    X(kExit, "exit", "退出程序", "Exit") \
    X(kAboutMenu, "about-menu", "关于 QX_Vantorix(&A)", "&About QX_Vantorix") \
    X(kAboutTool, "about-tool", "GNSS 接收机固件升级工具", "GNSS receiver firmware upgrade tool") \
    X(kAboutVersion, "about-version", "版本 " QXV_VERSION, "Version " QXV_VERSION) \
    X(kOk, "ok", "确定", "OK")
// clang-format on
