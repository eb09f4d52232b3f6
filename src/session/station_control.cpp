/*
 * Runs rounds of a station in the background for a caller that starts, stops and repeats them.
 * StartRound copies the chosen targets, creates the station and its run logs, attaches the table
 * and the record keeper as observers and runs it on thread_. Stopping only raises the flag stop_,
 * which the station polls, and running_ turns false as the round's last act. The table lives
 * across rounds, while the station, its targets and its record keeper are replaced at the start of
 * each.
 */
#include "session/station_control.h"

#include <filesystem>
#include <system_error>

#include "core/file_path.h"
#include "core/run_log.h"
#include "serial/port_list.h"
#include "session/record_keeper.h"
#include "session/run_log_frame.h"

namespace qxv {

namespace {

// The same device under another name (a link, a by-id name).
bool SameDevice(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    // With an error code the comparison does not throw: a name that does not exist simply counts
    // as a different device.
    std::error_code error;
    return std::filesystem::equivalent(PathFromUtf8(a), PathFromUtf8(b), error);
}

// Vendor "A", product "B" and place "1-2" give "A B (1-2)". With neither vendor nor product text,
// the ids stand in, as in "USB 1234:5678 (1-2)"; with nothing known the text is empty.
std::string JoinedWords(const SerialPortInfo& port) {
    std::string text = port.vendor;
    if (!port.product.empty()) {
        text += (text.empty() ? "" : " ") + port.product;
    }
    if (text.empty() && !port.vendorId.empty()) {
        text = "USB " + port.vendorId + ":" + port.productId;
    }
    // Where it is plugged in, so that a slot is found on the line.
    if (!port.place.empty()) {
        text += (text.empty() ? "" : " ") + ("(" + port.place + ")");
    }
    return text;
}

}  // namespace

// Gives one entry per target, in the same order, empty when no listed port matches, so the indexes
// of both lists stay aligned.
std::vector<std::string> AdapterDescriptions(const std::vector<UpgradeTarget>& targets) {
    std::vector<SerialPortInfo> ports;
    bool listed = false;
    std::vector<std::string> descriptions;
    for (const UpgradeTarget& target : targets) {
        if (target.link == Link::kTcp) {
            descriptions.push_back("TCP " + target.tcpPort);
            continue;
        }
        // The ports are listed once, at the first serial target; a list with only TCP targets
        // never asks the system.
        if (!listed) {
            ports = ListSerialDevices();
            listed = true;
        }
        std::string description;
        for (const SerialPortInfo& port : ports) {
            if (SameDevice(target.port, port.devicePath)) {
                description = JoinedWords(port);
                break;
            }
        }
        descriptions.push_back(description);
    }
    return descriptions;
}

// True only when all targets are serial, as only serial slots wait for a next board; an empty list
// gives false.
bool ContinuousServes(const std::vector<UpgradeTarget>& targets) {
    for (const UpgradeTarget& target : targets) {
        if (target.link != Link::kCom) {
            return false;
        }
    }
    return !targets.empty();
}

std::string StationRecordName(std::chrono::system_clock::time_point start) {
    std::string name = RunLogFileName(start);  // QX_Vantorix_LogYYYYMMDDhhmmss.txt
    // Both replacements go by length, so they rely on the log name's prefix and its four-character
    // ending. The time stamp between them is kept.
    name.replace(0, std::string("QX_Vantorix_Log").size(), "QX_Vantorix_Record");
    name.replace(name.size() - 4, 4, ".csv");
    return name;
}

StationControl::StationControl(UpgradeJob job, std::vector<UpgradeTarget> targets,
                               StationControlOptions options)
    : job_(std::move(job)), targets_(std::move(targets)), options_(std::move(options)) {
    // The parameters have been moved from, so the body works on the members. Adapter texts given
    // by the caller are used as they are.
    if (options_.adapters.empty()) {
        options_.adapters = AdapterDescriptions(targets_);
    }
    recordPath_ = options_.recordPath;
    // Chosen once, so all rounds use the same record path. logDir applies only to a name made
    // here, not to a path the caller gave.
    if (recordPath_.empty()) {
        recordPath_ = StationRecordName(std::chrono::system_clock::now());
        if (!options_.logDir.empty()) {
            recordPath_ = PathToUtf8(PathFromUtf8(options_.logDir) / PathFromUtf8(recordPath_));
        }
    }
    table_ = std::make_unique<StationTable>(targets_, options_.adapters);
}

// The round's thread uses members of this object, so it is stopped and joined before they go.
StationControl::~StationControl() {
    StopAll();
    WaitEnded();
}

bool StationControl::StartAll() {
    std::vector<size_t> rows;
    for (size_t i = 0; i < targets_.size(); ++i) {
        rows.push_back(i);
    }
    return StartRound(std::move(rows));
}

bool StationControl::RunFailedAgain() {
    // Asked before the table is read, because a running round is still changing it.
    if (running_.load()) {
        return false;
    }
    return StartRound(table_->UnsuccessfulRows());
}

void StationControl::StopAll() {
    stop_.store(true);
}

void StationControl::NudgeWaits() {
    // The lock is held through the call so that StartRound cannot destroy the station in the
    // middle of it.
    std::lock_guard<std::mutex> lock(roundMutex_);
    if (round_) {
        round_->NudgeWaits();
    }
}

void StationControl::WaitEnded() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool StationControl::StartRound(std::vector<size_t> rows) {
    if (running_.load() || rows.empty()) {
        return false;
    }
    // Assigning a new thread over a joinable one would end the program, so the old one is joined
    // even though its work is over.
    WaitEnded();  // the last round's thread has ended its work already
    {
        std::lock_guard<std::mutex> lock(roundMutex_);
        // The old station points at its targets and observers, so it goes before records_ and
        // roundTargets_ are emptied.
        round_.reset();  // before its targets go
    }
    records_.reset();
    roundTargets_.clear();
    for (size_t row : rows) {
        roundTargets_.push_back(targets_[row]);
    }
    // The round's every run log is made before any board runs: one that cannot be made
    // refuses the round, as it refuses a run of the command line tool.
    StationOptions options;
    // Boards of a round share one start time, so the tag keeps their log names apart. tcpJobs,
    // startThread and makePortMonitor keep the station's defaults.
    options.tagLogNames = true;
    options.jobs = options_.jobs;
    options.logDir = options_.logDir;
    options.makeRunner = options_.makeRunner;
    options.continuous = options_.continuous;
    options.makePresence = options_.makePresence;
    options.waiterOptions = options_.waiterOptions;
    auto station = std::make_unique<Station>(job_, roundTargets_, options);
    std::string logName, reason;
    if (!station->CreateRunLogs(&logName, &reason)) {
        // The refusal comes before BeginRound, so the table still shows the last round.
        lastRefusal_ = RunLogOpenFailedText(logName, reason);
        return false;
    }
    lastRefusal_.clear();
    // The station numbers its boards from 0 within the round: with rows 2 and 5, its board 1 is
    // target 5. The table is given the rows for that reason.
    table_->BeginRound(rows);
    records_ = std::make_unique<RecordKeeper>(recordPath_, job_, options_.packageSha256,
                                              options_.toolVersion, true);
    records_->onError = [this](const StationBoard&, const std::string&) {
        recordFailed_.store(true);
    };
    station->AddObserver(*table_);
    station->AddObserver(*records_);
    {
        std::lock_guard<std::mutex> lock(roundMutex_);
        round_ = std::move(station);
    }
    // Clears the stop of an earlier round, which would otherwise end this one at its first poll.
    stop_.store(false);
    // Set before the thread starts: set afterwards, it could overwrite the false of a round that
    // ended at once and stay true.
    running_.store(true);
    thread_ = std::thread([this] {
        // round_ is read without roundMutex_ because it is replaced only after this thread has
        // been joined.
        round_->Run([this] { return stop_.load(); });
        running_.store(false);
    });
    return true;
}

}  // namespace qxv
