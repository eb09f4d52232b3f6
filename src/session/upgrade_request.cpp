#include "session/upgrade_request.h"

#include <filesystem>
#include <utility>

#include "core/file_path.h"
#include "core/text.h"
#include "net/socket_startup.h"
#include "serial/serial_driver.h"
#include "session/board_record.h"
#include "session/port_check.h"

namespace qxv {

namespace {

// The longest port name the serial driver's field holds; a longer one is never cut.
constexpr size_t kMaxPortNameBytes = sizeof(SerialConfig::portName) - 1;

// What is wrong with the options for the links they choose, or empty. Options of one
// link need at least one target on that link.
std::string LinkOptionProblem(const UpgradeRequest& r) {
    if (r.continuous && !r.tcps.empty()) {
        // A slot knows its next board by the port's device going away and coming back, or
        // by the board's boot output; a receiver on the network shows neither.
        return "--continuous takes serial ports (--port) only: the next board behind a "
               "receiver's address (--tcp) cannot be told from the one upgraded";
    }
    if (r.ports.empty()) {
        const std::pair<bool, const char*> serialOnly[] = {
            {r.baudGiven, "--baud"},
            {r.downloadBaudGiven, "--download-baud"},
            {r.autoRestart, "--auto-restart"},
        };
        for (const auto& [given, name] : serialOnly) {
            if (given) {
                return Format("%s applies to a serial upgrade (--port), not to --tcp", name);
            }
        }
        return {};
    }
    if (r.reboot && r.tcps.empty()) {
        return "--reboot applies to a TCP upgrade (--tcp), not to --port";
    }
    for (const std::string& port : r.ports) {
        if (port.size() > kMaxPortNameBytes) {
            return Format("--port is %zu bytes long; a port name has at most %zu", port.size(),
                          kMaxPortNameBytes);
        }
    }
    return {};
}

// What is wrong with --log-dir, or empty: what the system says of it, in words.
std::string LogDirProblem(const std::string& logDir) {
    if (logDir.empty()) {
        return {};
    }
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(PathFromUtf8(logDir), error);
    if (status.type() == std::filesystem::file_type::directory) {
        return {};
    }
    if (status.type() == std::filesystem::file_type::not_found) {
        return "does not exist";
    }
    if (error) {
        return "cannot be used: " + DecodeLocaleText(error.message());
    }
    return "is not a directory";
}

// What is wrong with the files the request names, or empty.
std::string FileProblem(const UpgradeRequest& r) {
    if (const std::string problem = LogDirProblem(r.logDir); !problem.empty()) {
        return Format("--log-dir '%s' %s", EscapeUnprintable(r.logDir).c_str(), problem.c_str());
    }
    RecordFile::Kind kind;
    if (r.reportGiven && !RecordFile::KindFor(r.report, &kind)) {
        return Format("--report wants a file ending in .csv or .jsonl, not '%s'",
                      EscapeUnprintable(r.report).c_str());
    }
    // The record is checked before any board runs, so that no board's record is lost.
    std::string recordProblem;
    if (r.reportGiven &&
        (!RecordPathUsable(r.report, &recordProblem) ||
         (kind == RecordFile::Kind::kCsv && !CsvHeaderFits(r.report, &recordProblem)))) {
        return Format("--report '%s' %s", EscapeUnprintable(r.report).c_str(),
                      recordProblem.c_str());
    }
    return {};
}

RequestCheck Refused(RequestCheck::Refusal refusal, std::string problem) {
    RequestCheck check;
    check.refusal = refusal;
    check.problem = std::move(problem);
    return check;
}

}  // namespace

RequestCheck CheckUpgradeRequest(const UpgradeRequest& request) {
    UpgradeRequest r = request;
    for (std::string& port : r.ports) {
        port = PortToOpen(port);
    }
    if (std::string problem = LinkOptionProblem(r); !problem.empty()) {
        return Refused(RequestCheck::Refusal::kUsage, std::move(problem));
    }
    if (!StartSockets()) {
        return Refused(RequestCheck::Refusal::kSockets, kMsgSocketsFailed);
    }
    RequestCheck check;
    std::string targetProblem;
    if (!MakeUpgradeTargets(r.ports, r.tcps, &check.targets, &targetProblem)) {
        return Refused(RequestCheck::Refusal::kUsage, std::move(targetProblem));
    }
    if (std::string problem = FileProblem(r); !problem.empty()) {
        return Refused(RequestCheck::Refusal::kUsage, std::move(problem));
    }
    return check;
}

}  // namespace qxv
