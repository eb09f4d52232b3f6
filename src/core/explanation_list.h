// The words that explain a run that failed or was stopped, and the tool's own notes:
// X(name, key, Chinese, English), as in text_list.h. The English texts are the ones the
// command line tool has always printed. Included by text_catalogue.h and .cpp only.

// clang-format off
#define QXV_EXPLANATION_LIST(X) \
    X(kWhyFailedAt, "why-failed-at", "升级在步骤 '%s' 失败: %s", "the upgrade failed at step '%s': %s") \
    X(kWhyStopped, "why-stopped", "升级已按要求停止; 板卡可能需要重新升级", "the upgrade was stopped on request; the board may need the upgrade again") \
    X(kWhyStoppedAt, "why-stopped-at", "升级已在步骤 '%s' 按要求停止; 板卡可能需要重新升级", "the upgrade was stopped on request at step '%s'; the board may need the upgrade again") \
    X(kWhyRateUser, "why-rate-user", "%d 波特, 由 --baud 指定; 升级包对该产品线的默认值为 %d", "%d baud from --baud; the package's default for this family is %d") \
    X(kWhyRateDefault, "why-rate-default", "%d 波特, 升级包对该产品线的默认值", "%d baud, the package's default for this family") \
    X(kWhyRateChosen, "why-rate-chosen", "%d 波特, 在串口页面选择", "%d baud, chosen on the serial page") \
    X(kWhyLineChecks, "why-line-checks", "请检查线缆、电源和波特率 (%s)", "check the cable, the power and the rate (%s)") \
    X(kWhyThenAgain, "why-then-again", "%s, 然后重新升级", "%s, then run the upgrade again") \
    X(kWhatDaemon, "what-daemon", "守护程序", "the daemon program") \
    X(kWhatModule, "what-module", "模块", "a module") \
    X(kWhatPackage, "what-package", "升级包", "the package") \
    X(kWhyTransfer, "why-transfer", "%s的 XMODEM 传输失败 (重发 %d 个数据块, %d 次应答未到): %s", "the XMODEM transfer of %s failed (%d blocks sent again, %d answers did not come): %s") \
    X(kWhyTransferResent, "why-transfer-resent", "%s的 XMODEM 传输失败 (重发 %d 个数据块): %s", "the XMODEM transfer of %s failed (%d blocks sent again): %s") \
    X(kWhyTransferUnanswered, "why-transfer-unanswered", "%s的 XMODEM 传输失败 (重发 %d 个数据块, 板卡 %d 次没有应答): %s", "the XMODEM transfer of %s failed (%d blocks sent again, the board left %d blocks unanswered): %s") \
    X(kWhyBytesAcknowledged, "why-bytes-acknowledged", "已发送升级包的 %lld 字节, 接收机确认了其中 %lld 字节", "%lld bytes of the package sent, %lld of them acknowledged by the receiver") \
    X(kWhyBytesSentOnly, "why-bytes-sent-only", "已发送升级包的 %lld 字节; 本机系统无法告知接收机确认了多少", "%lld bytes of the package sent; this computer's system does not tell how many the receiver acknowledged") \
    X(kWhyPeerClosed, "why-peer-closed", "接收机 %s 关闭或重置了连接 (%s): 请重启接收机并重新升级; 如果再次发生, 请确认升级包适用于该接收机", "the receiver %s closed or reset the connection (%s): restart the receiver and run the upgrade again; if it happens again, check that the package is for this receiver") \
    X(kWhyStalled, "why-stalled", "发往接收机 %s 的升级包数据流 %d 秒没有进展 (%s): 请检查网络和接收机电源, 然后重新升级", "the package's stream to the receiver %s made no progress for %d s (%s): check the network and the receiver's power, then run the upgrade again") \
    X(kWhyNotAcknowledged, "why-not-acknowledged", "接收机 %s 在 %d 秒内没有确认升级包的最后字节 (%s): 请检查网络和接收机电源, 然后重新升级", "the receiver %s did not acknowledge the last bytes of the package within %d s (%s): check the network and the receiver's power, then run the upgrade again") \
    X(kWhyUnconfirmed, "why-unconfirmed", "本机系统无法告知接收机 %s 确认了哪些字节, 而接收机在升级包结束后 %d 秒内没有关闭连接 (升级包的 %lld 字节已全部发送): 无法确认升级; 请检查接收机并重新升级 (Windows 10 1703 及更高版本能告知确认)", "this computer's system does not tell which bytes the receiver %s acknowledged, and the receiver did not close the connection within %d s of the package's end (all %lld bytes were sent): the upgrade cannot be confirmed; check the receiver and run the upgrade again (Windows 10 version 1703 and later tell the acknowledgements)") \
    X(kWhyStreamFailed, "why-stream-failed", "发往接收机 %s 的升级包数据流失败 (%s): 请检查网络和接收机, 然后重新升级", "the package's stream to the receiver %s failed (%s): check the network and the receiver, then run the upgrade again") \
    X(kWhyTooManyFiles, "why-too-many-files", "系统拒绝再打开文件、设备或连接 (打开的文件过多: 本进程的限制, 见 ulimit -n, 或系统的限制): 请关闭其他程序或提高限制, 然后重新升级", "the system refused to open another file, device or connection (too many open files: the limit of this process, see ulimit -n, or of the system): close other programs or raise the limit, then run the upgrade again") \
    X(kWhyUnwritten, "why-unwritten", "命令 '%s' 无法写入串口 %s: %s", "the command '%s' could not be written to the serial port %s: %s") \
    X(kWhyBootPrompt, "why-boot-prompt", "板卡在 %d 秒内没有应答复位提示: %s, 并在提示时复位或上电板卡", "the board did not answer the reset prompt within %d s: %s, and reset or power the board when asked") \
    X(kWhyDaemonCheck, "why-daemon-check", "守护程序在 %d 秒内没有确认其运行: %s", "the daemon program did not confirm that it runs within %d s: %s") \
    X(kWhyProductMismatch, "why-product-mismatch", "产品名称检查失败: 升级包适用于 '%s', 但板卡报告为 '%s'; 请选择为该板卡制作的升级包", "the product-name check failed: the package is for '%s' but the board says it is '%s'; choose the package made for this board") \
    X(kWhyProductQueryError, "why-product-query-error", "板卡以错误应答了产品名称查询: 请重启板卡, 然后重新升级", "the board answered the product-name query with its error word: restart the board, then run the upgrade again") \
    X(kWhyUnexpectedAnswer, "why-unexpected-answer", "板卡在此步骤没有给出预期的应答 (运行日志的最后几行记录了它的回答): %s", "the board did not give the answer this step expects (the run log's last lines have what it said): %s") \
    X(kWhyProductQuery, "why-product-query", "板卡在 %d 秒内没有应答产品名称查询: %s", "the board did not answer the product-name query within %d s: %s") \
    X(kWhyModuleAnswer, "why-module-answer", "板卡在 %d 秒内没有确认收到的模块: %s", "the board did not confirm the module it received within %d s: %s") \
    X(kWhyResetBoard, "why-reset-board", "板卡在 %d 秒内没有确认复位命令; 模块已发送: 请手动重启板卡并检查其版本", "the board did not confirm the reset command within %d s; the modules were sent: restart the board by hand and check its version") \
    X(kWhyRestartSilent, "why-restart-silent", "重启请求之后板卡没有响应 (等待其升级程序 %d 秒): %s, 或不带 %s 运行并在提示时给板卡重新上电", "the board stayed silent after the restart request (waited %d s for its updater): %s, or run without %s and power-cycle the board when asked") \
    X(kWhyUpdaterMissed, "why-updater-missed", "请求重新上电后 %d 秒内板卡没有进入升级程序: 请在工具提示时立即给板卡重新上电; %s", "the board did not come up in its updater within %d s of the power-cycle request: power-cycle the board as soon as the tool asks; %s") \
    X(kWhyProgressTimer, "why-progress-timer", "进度定时器无法启动 (系统资源不足); 请重新升级", "the progress timer could not start (the system is short of resources); run the upgrade again") \
    X(kWhyVerdictTimeout, "why-verdict-timeout", "传输结束后 %d 秒内板卡没有报告升级结果: 请保持供电, 检查其版本, 需要时重新升级", "the board did not report the upgrade's result within %d s of the transfer: keep it powered, check its version, run the upgrade again if needed") \
    X(kWhyVerdictFailed, "why-verdict-failed", "板卡报告其升级失败: 请重新升级; 如果再次失败, 请确认升级包适用于该板卡", "the board reported that its upgrade failed: run the upgrade again; if it fails again, check that the package fits this board") \
    X(kWhyRefused, "why-refused", "接收机 %s 拒绝了连接: 该端口上没有服务在监听; 请检查端口 (默认 3453) 以及接收机的升级服务是否在运行", "the receiver %s refused the connection: nothing listens on that port; check the port (3453 by default) and that the receiver's upgrade service runs") \
    X(kWhyRefusedWizard, "why-refused-wizard", "接收机 %s 拒绝了连接: 其升级服务没有在该端口上监听; 请检查接收机的IP地址以及其升级服务是否在运行", "the receiver %s refused the connection: its upgrade service does not listen on that port; check the receiver's IP address and that its upgrade service runs") \
    X(kWhyNoAnswer, "why-no-answer", "接收机 %s 没有应答连接请求: 请检查地址、网络 (防火墙, 网线) 以及接收机是否上电", "the receiver %s did not answer the connection request: check the address, the network (firewall, cable) and that the receiver is powered") \
    X(kWhyNameUnresolved, "why-name-unresolved", "接收机名称 %s 无法解析为地址: 请检查拼写和域名服务, 或直接给出其 IP 地址", "the name of the receiver %s did not resolve to an address: check the spelling and the name service, or give its IP address") \
    X(kWhyNoConnection, "why-no-connection", "无法与接收机 %s 建立连接: 请检查地址和网络", "no connection to the receiver %s could be made: check the address and the network") \
    X(kWhyHandshakeSilent, "why-handshake-silent", "接收机 %s 接受了连接, 但在 %d 秒内没有应答握手 (或关闭了连接): 请确认该地址是接收机的升级服务, 并重启接收机", "the receiver %s took the connection but did not answer the handshake within %d s (or closed it): check that the address is the receiver's upgrade service and restart the receiver") \
    X(kWhyHandshakeRefused, "why-handshake-refused", "接收机 %s 没有接受握手: 请确认升级包适用于该接收机", "the receiver %s did not accept the handshake: check that the package is for this receiver") \
    X(kWhyReadPackage, "why-read-package", "无法读取升级包 (升级过程中被移动、修改或不可读): 请检查文件并重新升级", "the package could not be read (moved, changed or unreadable while the upgrade ran): check the file and run the upgrade again") \
    X(kWhyUnsupportedLink, "why-unsupported-link", "不支持该连接类型", "the link type is not supported") \
    X(kWhyStartBoard, "why-start-board", "系统没有为该板卡提供运行线程 (线程或内存受限): 请关闭其他程序或减少同时升级的板卡数 (--jobs), 然后重新升级", "the system gave the tool no thread to run this board on (a limit on threads or memory): close other programs or upgrade fewer boards at once (--jobs), then run the upgrade again") \
    X(kWhyStartBoardWizard, "why-start-board-wizard", "系统没有为该板卡提供运行线程 (线程或内存受限): 请关闭其他程序, 然后重新升级", "the system gave the tool no thread to run this board on (a limit on threads or memory): close other programs, then run the upgrade again") \
    X(kPowerCycleNotice, "power-cycle-notice", "请立即给板卡重新上电: 工具将等待约 %d 秒, 直到板卡进入升级程序", "power-cycle the board now: the tool waits about %d s for it to come up in its updater") \
    X(kLinkDisappeared, "link-disappeared", "串口设备 %s 在升级过程中消失了 (适配器被拔出或板卡断电); 请检查连接和电源, 然后重新升级", "the serial device %s disappeared during the upgrade (an unplugged adapter or a powered-off board); check the connection and the power, then run the upgrade again") \
    X(kResetRequestNotice, "reset-request-notice", "请立即复位接收机 (按复位键, 或断电再上电): 工具最多等待 %d 秒以等到其启动提示", "reset the receiver now (its reset button, or switch it off and on): the tool waits up to %d s for its boot prompt") \
    X(kWhyPackageNotOpened, "why-package-not-opened", "无法打开升级包 (%s): 请检查路径并重新升级", "the package could not be opened (%s): check the path and run the upgrade again") \
    X(kWhyPackageUnknown, "why-package-unknown", "升级包文件头中的产品线名称本工具不认识: 请选择为该板卡制作的升级包", "the package's header names no product line this tool knows: choose the package made for this board") \
    X(kWhyPackageDamaged, "why-package-damaged", "升级包已损坏 (其长度或 CRC-32 与文件头不符): 请重新获取升级包", "the package is damaged (its length or CRC-32 does not match its header): get the package again") \
    X(kWhyPackageNotFile, "why-package-not-file", "升级包路径指向的不是普通文件 (文件夹, 设备或管道): 请给出升级包文件的路径", "the package's path names no regular file (a folder, a device or a pipe): give the path of the package file") \
    X(kWhyPackageTooLarge, "why-package-too-large", "升级包超过 32 位长度所能描述的大小: 请使用为该板卡制作的升级包", "the package is longer than a 32-bit length describes: use the package made for this board") \
    X(kWhyModelTooLong, "why-model-too-long", "产品型号 %s 不能放入 TCP 握手记录 (最多 %zu 字节): 请通过串口升级", "the model %s does not fit the TCP handshake (at most %zu bytes): upgrade it over a serial port") \
    X(kWhyTooLargeForSerial, "why-too-large-for-serial", "升级包对串口传输来说过大 (%llu 字节, 最多 %llu): 请通过 TCP 升级", "the package is too large for a serial link (%llu bytes, at most %llu): upgrade it over TCP") \
    X(kPackageRefusedNote, "package-refused-note", "升级包被拒绝: %s", "package refused: %s") \
    X(kCautionCommBaud, "caution-comm-baud", "Comm_Baud %u 既不是 0 (该产品线的默认值), 也不是本工具提供的波特率 (%s); 升级将按原值使用它", "Comm_Baud %u is neither 0 (the family's default) nor a rate this tool offers (%s); the upgrade uses it as it stands") \
    X(kCautionModelTooLong, "caution-model-too-long", "产品型号 %s 长 %zu 字节, TCP 握手记录最多容纳 %zu 字节: 该升级包只能通过串口升级", "the model %s is %zu bytes long and the TCP handshake holds at most %zu: this package can be upgraded over a serial port only") \
    X(kCautionTooLargeForSerial, "caution-too-large-for-serial", "升级包 %llu 字节, 串口一次传输最多 %llu 字节: 该升级包只能通过 TCP 升级", "the package is %llu bytes and one transfer over a serial port carries at most %llu: this package can be upgraded over TCP only") \
    X(kWhyPackageNoMemory, "why-package-no-memory", "内存不足, 无法读取升级包: 请关闭其他程序并重新升级", "there was not enough memory to read the package: close other programs and run the upgrade again") \
    X(kWhyPackageRefused, "why-package-refused", "升级包被拒绝: 请检查文件并重新升级", "the package was refused: check the file and run the upgrade again") \
    X(kWhyPackageUntrusted, "why-package-untrusted", "升级包被信任密钥拒绝: %s", "the package was refused by the trusted keys: %s") \
    X(kWhyNoTcpService, "why-no-tcp-service", "产品 %s 没有 TCP 升级服务 (属于主板卡产品线): 请通过串口升级", "the product %s has no TCP upgrade service (it is of the master family): upgrade it over a serial port") \
    X(kWhyNotRun, "why-not-run", "升级在轮到该板卡之前已按要求停止; 该板卡未升级", "the upgrade was stopped on request before this board's turn; the board was not upgraded") \
    X(kVerdictSucceededIn, "verdict-succeeded-in", "升级成功, 用时 %s", "upgrade succeeded in %s") \
    X(kVerdictFailedAt, "verdict-failed-at", "升级在步骤 %s 失败", "upgrade failed at step %s") \
    X(kVerdictStoppedAt, "verdict-stopped-at", "升级在步骤 %s 停止", "upgrade stopped at step %s") \
    X(kVerdictFailedPlain, "verdict-failed-plain", "升级失败", "upgrade failed") \
    X(kVerdictStoppedPlain, "verdict-stopped-plain", "升级已停止", "upgrade stopped") \
    X(kSettingsButton, "settings-button", "设置…", "Settings…") \
    X(kOpenLogFolder, "open-log-folder", "日志文件夹…", "Log folder…") \
    X(kRefreshPorts, "refresh-ports", "刷新", "Refresh") \
    X(kAddTarget, "add-target", "添加", "Add") \
    X(kRemoveTarget, "remove-target", "删除", "Remove") \
    X(kAboutCaption, "about-caption", "关于 QX_Vantorix", "About QX_Vantorix") \
    X(kRunLogPath, "run-log-path", "运行日志: %s", "Run log: %s") \
    X(kNoRunLog, "no-run-log", "运行日志: 未创建", "Run log: none") \
    X(kWindowSucceededIn, "window-succeeded-in", "升级成功, 用时 %s", "Upgrade succeeded in %s") \
    X(kWindowFailedAt, "window-failed-at", "升级失败 (%s)", "Upgrade failed (%s)") \
    X(kWindowFailed, "window-failed", "升级失败", "Upgrade failed") \
    X(kWindowStopped, "window-stopped", "升级已停止", "Upgrade stopped") \
    X(kWhyPortNotOpened, "why-port-not-opened", "串口 %s 未能打开%s: 请检查端口名称、适配器是否插好以及是否有其他程序占用该端口, 然后用 %s 重新选择端口", "the serial port %s did not open%s: check the port's name, that the adapter is plugged in and that no other program uses the port, then choose the port again with %s") \
    X(kWhySystemSaid, "why-system-said", " (系统提示: %s)", " (the system said: %s)") \
    X(kWhyLinkFailed, "why-link-failed", "串口设备 %s 在升级过程中出错 (适配器被拔出或板卡断电): 请检查连接和电源, 然后重新升级", "the serial device %s failed during the upgrade (an unplugged adapter or a powered-off board): check the connection and the power, then run the upgrade again") \
    X(kWhyLastLine, "why-last-line", "运行的最后一行是 \"%s\"; 运行日志记录了全部内容", "the run's last line was \"%s\"; the run log holds every line of the run") \
    X(kNotAPackage, "not-a-package", "不是升级包文件: 文件头中没有可识别的产品名称!", "Not an upgrade package: the header names no known product!") \
    X(kReceiverIpMissing, "receiver-ip-missing", "请输入接收机的IP地址 !", "Enter the receiver's IP address (empty or 0.0.0.0 is none) !") \
    X(kReceiverIpIncomplete, "receiver-ip-incomplete", "接收机的IP地址不完整: 请填写全部四个数 (0-255) !", "The receiver's IP address is incomplete: fill in all four numbers (0-255) !") \
    X(kStoppingOne, "stopping-one", "正在停止升级 ...", "stopping the upgrade ...") \
    X(kStoppingAll, "stopping-all", "正在停止所有板卡 ...", "stopping every board ...") \
    X(kPortMissing, "port-missing", "串口设备 %s 不存在: 适配器是否已插好, 名称是否正确? 'qx-vantorix-cli ports' 列出可以打开的串口设备.", "serial device %s does not exist. Is the adapter plugged in and the name right? 'qx-vantorix-cli ports' lists the serial devices that can be opened.") \
    X(kComPortColon, "com-port-colon", "%s 不是串口名称: 请去掉末尾的冒号, 写作 %s.", "%s is no port name: write %s, without the colon.") \
    X(kComPortOtherDevice, "com-port-other-device", "%s 不是串口, 而是 Windows 的另一种设备 (空设备、控制台或打印机): 请用 'qx-vantorix-cli ports' 列出的串口名称, 例如 COM3.", "%s is not a serial port but a Windows device of another kind (the null device, the console or a printer): name a port that 'qx-vantorix-cli ports' lists, such as COM3.") \
    X(kComPortMissing, "com-port-missing", "串口 %s 不存在: 适配器是否已插好, 名称是否正确? 'qx-vantorix-cli ports' 列出可以打开的串口.", "serial port %s does not exist. Is the adapter plugged in and the name right? 'qx-vantorix-cli ports' lists the serial ports that can be opened.") \
    X(kPortUnreadable, "port-unreadable", "无法查看串口设备 %s: %s", "cannot look at serial device %s: %s") \
    X(kPortNotCharDevice, "port-not-char-device", "%s 不是串口设备 (不是字符设备).", "%s is not a serial device (not a character device).") \
    X(kPortOtherDevice, "port-other-device", "%s 不是串口设备 (是其他类型的字符设备).", "%s is not a serial device (a character device of another kind).") \
    X(kPortConsole, "port-console", "%s 不是串口设备 (是控制台或终端).", "%s is not a serial device (a console or terminal).") \
    X(kPortDeniedRootOnly, "port-denied-root-only", "无权访问 %s: 其属主为 %s:%s, 权限为 %s, 因此只有 root 可以打开它. 加入某个组在这里没有帮助; 请管理员添加一条 udev 规则, 把它交给串口用户组 (例如 GROUP=\"dialout\", MODE=\"0660\"), 或请管理员代为升级.", "permission denied on %s: it is owned by %s:%s with mode %s, so only root may open it. Joining a group does not help here; ask the administrator for a udev rule that gives it a group of serial users (for example GROUP=\"dialout\", MODE=\"0660\"), or to run the upgrade for you.") \
    X(kPortDeniedRootGroup, "port-denied-root-group", "无权访问 %s: 其属主为 %s:%s, 权限为 %s. 加入某个组在这里没有帮助; 请管理员添加一条 udev 规则, 把它交给串口用户组 (例如 GROUP=\"dialout\", MODE=\"0660\"), 或请管理员代为升级.", "permission denied on %s: it is owned by %s:%s with mode %s. Joining a group does not help here; ask the administrator for a udev rule that gives it a group of serial users (for example GROUP=\"dialout\", MODE=\"0660\"), or to run the upgrade for you.") \
    X(kPortDeniedGroupMode, "port-denied-group-mode", "无权访问 %s: 其属主为 %s:%s, 权限为 %s, 连其所属组也不能读写它. 请管理员添加一条 udev 规则, 给该组读写权限 (MODE=\"0660\").", "permission denied on %s: it is owned by %s:%s with mode %s, so even its group may not read and write it. Ask the administrator for a udev rule that gives the group read and write access (MODE=\"0660\").") \
    X(kPortDeniedInGroup, "port-denied-in-group", "无权访问 %s (属主 %s:%s, 权限 %s), 尽管本会话已在组 %s 中; 请询问管理员还有什么使它无法打开.", "permission denied on %s (owned by %s:%s, mode %s) although this session is in group %s; ask the administrator what else keeps it closed.") \
    X(kPortDeniedNewLogin, "port-denied-new-login", "无权访问 %s (属于组 %s). 您的用户已在该组中, 但本会话在加入该组之前就已开始: 请注销后重新登录 (或运行 'newgrp %s').", "permission denied on %s (owned by group %s). Your user is in that group, but this session started before it was added: log out and in again (or run 'newgrp %s').") \
    X(kPortDeniedJoinGroup, "port-denied-join-group", "无权访问 %s (属于组 %s). 请把您的用户加入该组: sudo usermod -aG %s $USER, 然后注销并重新登录.", "permission denied on %s (owned by group %s). Add your user to that group: sudo usermod -aG %s $USER, then log out and in again.") \
    X(kPortBusy, "port-busy", "%s 存在且可以访问, 但无法打开: 很可能正被其他程序占用 (见 'fuser -v %s'). 请关闭该程序后重试.", "%s could not be opened although it exists and is accessible: it is most likely in use by another program (see 'fuser -v %s'). Close that program and try again.") \
    X(kComPortBusy, "com-port-busy", "%s 存在, 但无法打开: 很可能正被其他程序占用 (终端程序或另一次升级). 请关闭该程序后重试.", "%s could not be opened although it exists: it is most likely in use by another program (a terminal program, another upgrade). Close that program and try again.") \
    X(kSlotAwaitRemoval, "slot-await-removal", "等待取下板卡", "waiting for the board to be removed") \
    X(kSlotAwaitNext, "slot-await-next", "等待下一块板卡", "waiting for the next board") \
    X(kSlotCounts, "slot-counts", "已完成 %d, 失败 %d", "%d done, %d failed") \
    X(kStationSlotCounts, "station-slot-counts", "全部: 已完成 %d, 失败 %d", "all slots: %d done, %d failed") \
    X(kContinuousMode, "continuous-mode", "连续", "Continuous")
// clang-format on
