// qx-vantorix-cli upgrade PACKAGE: one upgrade run from start-up to its end, with the
// same validation, configuration log, worker frame and engines as the window program.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/baud_rates.h"
#include "cli/cli_command.h"
#include "cli/console.h"
#include "cli/port_check.h"
#include "cli/stop_signals.h"
#include "cli/terminal_target.h"
#include "core/app_info.h"
#include "core/file_path.h"
#include "core/message_box.h"
#include "core/run_log.h"
#include "core/text.h"
#include "core/upgrade_settings.h"
#include "engines/config_summary.h"
#include "engines/upgrade_worker.h"
#include "net/socket_comm.h"
#include "net/socket_startup.h"
#include "package/product.h"
#include "package/validate.h"
#include "serial/serial_driver.h"

namespace qxv::cli {

namespace {

constexpr int kSignalPollMs = 50;

struct UpgradeArgs {
    std::string package;
    std::string port;
    std::string tcp;
    std::string baud;
    std::string downloadBaud;
    bool autoRestart = false;
    bool reboot = false;
    // Which options the command line gave (an empty --tcp "" counts as given).
    bool tcpGiven = false;
    bool baudGiven = false;
    bool downloadBaudGiven = false;
};

// The longest port name the serial driver's field holds; a longer one is never cut.
constexpr size_t kMaxPortNameBytes = sizeof(SerialConfig::portName) - 1;

// What is wrong with the options for the link they choose, or empty. Checked before
// anything runs.
std::string LinkOptionProblem(const UpgradeArgs& a) {
    if (a.tcpGiven) {
        const std::pair<bool, const char*> serialOnly[] = {
            {a.baudGiven, "--baud"},
            {a.downloadBaudGiven, "--download-baud"},
            {a.autoRestart, "--auto-restart"},
        };
        for (const auto& [given, name] : serialOnly) {
            if (given) {
                return Format("%s applies to a serial upgrade (--port), not to --tcp", name);
            }
        }
        return {};
    }
    if (a.reboot) {
        return "--reboot applies to a TCP upgrade (--tcp), not to --port";
    }
    if (a.port.size() > kMaxPortNameBytes) {
        return Format("--port is %zu bytes long; a port name has at most %zu", a.port.size(),
                      kMaxPortNameBytes);
    }
    return {};
}

// "HOST" or "HOST:PORT" (port 1 to 65535). False when it is neither.
bool SplitHostPort(const std::string& text, std::string* host, std::string* port) {
    const size_t colon = text.rfind(':');
    *host = text.substr(0, colon);
    *port = colon == std::string::npos ? std::string(kDefaultReceiverPort) : text.substr(colon + 1);
    if (host->empty() || port->empty() || port->size() > 5 ||
        port->find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int number = std::stoi(*port);
    return number >= 1 && number <= 65535;
}

// Runs the worker that Start would create until its run has ended, passing a stop
// signal on as a stop request. Returns how the run ended.
RunOutcome RunWorker(UpgradeWorker& worker, TerminalTarget& target) {
    StopSignals signals;
    worker.PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);
    bool stopAsked = false;
    while (!worker.WaitRunFinished(kSignalPollMs)) {
        if (signals.Raised() && !stopAsked) {
            stopAsked = true;
            target.Note("qx-vantorix-cli: stopping the upgrade ...");
            worker.RequestStop();
        }
    }
    // The serial paths end their thread themselves; the TCP path leaves it idle.
    worker.PostQuit();
    worker.Join();
    return worker.Outcome();
}

// What the engine's lines cannot say: why the serial device did not open, or that it
// went away under the run. Said on standard error; the first also goes to the run log.
void ExplainSerialFailure(const RunOutcome& outcome, const std::string& port, RunLog& log) {
    if (outcome.failedStep == RunStep::kOpenPort) {
        // The engine's line names the port only; say why it did not open and what to do.
        std::string why = DiagnoseSerialDevice(port).text;
        if (why.empty()) {
            why = SerialDeviceBusyHint(port);
        }
        std::fprintf(stderr, "qx-vantorix-cli: %s\n", why.c_str());
        log.WriteLine(why);
    } else if (outcome.failedStep == RunStep::kLinkLost) {
        std::fprintf(stderr,
                     "qx-vantorix-cli: the serial device %s disappeared during the upgrade (an "
                     "unplugged adapter or a powered-off board); check the connection and the "
                     "power, then run the upgrade again\n",
                     EscapeUnprintable(port).c_str());
    }
}

int RunUpgradeCommand(const UpgradeArgs& a) {
    const std::string problem = LinkOptionProblem(a);
    if (!problem.empty()) {
        std::fprintf(stderr, "qx-vantorix-cli upgrade: %s\n", problem.c_str());
        return kExitUsage;
    }
    if (!StartSockets()) {
        std::fprintf(stderr, "qx-vantorix-cli: %s\n", kMsgSocketsFailed);
        return kExitFailed;
    }
    UpgradeSettings settings;
    if (a.tcpGiven) {
        settings.linkType = kLinkTcp;
        if (!SplitHostPort(a.tcp, &settings.receiverIp, &settings.receiverPort)) {
            std::fprintf(stderr,
                         "qx-vantorix-cli upgrade: --tcp wants HOST or HOST:PORT, not '%s'\n",
                         a.tcp.c_str());
            return kExitUsage;
        }
    } else {
        settings.linkType = kLinkCom;
        settings.comPort = a.port;
        settings.receiverPort = kDefaultReceiverPort;
    }
    settings.autoRestart = a.autoRestart;
    settings.rebootAfterUpgrade = a.reboot;

    RunLog& log = RunLog::Instance();
    const std::string logName = RunLogFileName(std::chrono::system_clock::now());
    if (!log.Open(logName, true)) {
        std::fprintf(stderr,
                     "qx-vantorix-cli: cannot create the run log %s (%s); going on without it\n",
                     logName.c_str(), log.LastError().c_str());
    }
    log.WriteLine(kLogStartLine);
    const auto finish = [&log](int code) {
        log.WriteLine(kLogEndLine);
        log.Close();
        return code;
    };

    settings.packagePath = AbsolutePath(a.package);
    ProductInfo product;
    std::string openError;
    const int32_t validation = ValidatePackage(settings.packagePath, product, nullptr, &openError);
    if (validation == kPackageCannotOpen) {
        std::fprintf(stderr, "qx-vantorix-cli: cannot open package '%s': %s\n",
                     settings.packagePath.c_str(), openError.c_str());
        return finish(kExitUsage);
    }
    if (validation < 0) {
        // The validation has already put its message on standard error.
        return finish(kExitUsage);
    }
    if (settings.linkType == kLinkTcp && product.family != kFamilySlave) {
        // As the wizard refuses it: only the slave family has the TCP upgrade service.
        const std::string refused =
            Format(kTcpRefusedFormat, EscapeUnprintable(product.productName).c_str());
        std::fprintf(stderr, "qx-vantorix-cli upgrade: %s\n", refused.c_str());
        log.WriteLine(Format(kTcpRefusedFormat, product.productName.c_str()));
        return finish(kExitUsage);
    }
    if (!a.baud.empty()) {
        product.commBaud = std::stoi(a.baud);
        product.userBaud = true;
    }
    if (!a.downloadBaud.empty()) {
        product.downloadBaud = std::stoi(a.downloadBaud);
    }
    settings.product = &product;
    WriteConfigurationLog(BuildConfigurationSummary(settings, product));

    TerminalTarget target(stdout, StandardErrorIsTerminal() ? stderr : nullptr);
    settings.window = &target;
    CSocketManager tcpLink;
    std::unique_ptr<UpgradeWorker> worker = MakeWorkerFor(settings, &tcpLink);
    if (!worker || !worker->CreateThread()) {
        std::fprintf(stderr, "qx-vantorix-cli: cannot start the upgrade worker\n");
        return finish(kExitFailed);
    }
    // A device that is no serial line makes the driver put up the system's text (such as
    // "Inappropriate ioctl for device"); the diagnosis after the run says it in words.
    const bool notSerial =
        settings.linkType == kLinkCom &&
        DiagnoseSerialDevice(settings.comPort).problem == DeviceProblem::kNotSerial;
    MessageBoxHandler previousBoxes;
    if (notSerial) {
        previousBoxes = SetMessageBoxHandler([](const MessageBoxRequest&) {});
    }
    const RunOutcome outcome = RunWorker(*worker, target);
    // The worker has ended: nothing reports to the terminal or writes to the log any more.
    worker.reset();
    target.Finish();
    if (notSerial) {
        SetMessageBoxHandler(previousBoxes);
    }
    if (settings.linkType == kLinkCom) {
        ExplainSerialFailure(outcome, settings.comPort, log);
    }
    return finish(outcome.verdict == RunVerdict::kSucceeded ? kExitOk : kExitFailed);
}

const bool kRegistered = RegisterCommand(
    30, "upgrade", "Upgrade a receiver board with a package, over a serial port or TCP",
    [](CLI::App& sub) -> CommandRunner {
        auto a = std::make_shared<UpgradeArgs>();
        sub.add_option("PACKAGE", a->package, "Upgrade package file")->required();
        CLI::Option_group* link = sub.add_option_group("link", "How the PC reaches the receiver");
        link->add_option("--port", a->port,
                         "Serial port: COMn, a device path, or a name under /dev/");
        CLI::Option* tcp = link->add_option("--tcp", a->tcp,
                                            "Receiver's upgrade service, HOST[:PORT] (port 3453)");
        link->require_option(1);
        CLI::Option* baud =
            sub.add_option("--baud", a->baud, "Communication baud rate (else the package's)")
                ->check(CLI::IsMember(kCommRates));
        CLI::Option* downloadBaud =
            sub.add_option("--download-baud", a->downloadBaud,
                           "Download baud rate of slave-family boards (else the package's)")
                ->check(CLI::IsMember(kDownloadRates));
        sub.add_flag("--auto-restart", a->autoRestart,
                     "Restart a slave-family board by command instead of asking for a power "
                     "cycle (serial only)");
        sub.add_flag("--reboot", a->reboot, "Restart the receiver after a TCP upgrade (TCP only)");
        sub.footer(
            "Writes the run log QX_Vantorix_LogYYYYMMDDhhmmss.txt in the current directory\n"
            "(QX_Vantorix_LogYYYYMMDDhhmmss_2.txt, _3, ... when that name is taken).\n"
            "Ctrl-C or SIGTERM stops the run through its failure ending.\n"
            "Exit codes: 0 the upgrade succeeded, 1 it failed (a serial device that does not\n"
            "open is named with the reason and what to do), 2 usage error (an option that does\n"
            "not apply to the link, TCP for a master-family product) or refused package.");
        return [a, tcp, baud, downloadBaud] {
            a->tcpGiven = tcp->count() > 0;
            a->baudGiven = baud->count() > 0;
            a->downloadBaudGiven = downloadBaud->count() > 0;
            return RunUpgradeCommand(*a);
        };
    });

}  // namespace

}  // namespace qxv::cli
