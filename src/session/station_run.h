#pragma once
// The station window on several boards, as the command line and the wizard open it: the
// package read once (every board is sent the image that was accepted, and the record
// names it by its digest), the options every board shares, then the window until it
// closes. StationWindow is the face's station window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/package_image.h"
#include "session/station_control.h"
#include "session/station_window_profile.h"
#include "session/upgrade_options.h"

namespace qxv {

struct StationRun {
    bool start = false;                    // Start all as the window shows
    std::function<bool()> closeRequested;  // a close request from outside (a signal)
    // Made ready as the window opens: what raises closeRequested (the signal handlers),
    // so that a wizard before the window keeps the system's own handling.
    std::function<void()> watchClose;
    std::string toolVersion;
    std::string profilePath;  // the station profile it was opened from ("" for none)
    bool locked = false;      // its settings locked
};

// 0 when every board was upgraded or never ran, 1 when one was not.
template <typename StationWindow>
int RunStationWindow(CheckedUpgrade request, std::shared_ptr<const PackageImage> package,
                     const UpgradeOptions& given, const StationRun& run) {
    request.job.package = package;
    StationControlOptions options;
    options.packageSha256 = package != nullptr ? package->Sha256Hex() : "";
    options.jobs = given.jobs;
    options.logDir = given.logDir;
    options.recordPath = given.report;
    options.toolVersion = run.toolVersion;
    options.continuous = given.continuous;
    StationWindow window(request.job, request.targets, options);
    if (run.start) {
        window.StartWhenShown();
    }
    if (run.watchClose) {
        run.watchClose();
    }
    window.SetCloseRequest(run.closeRequested);
    window.SetProfile(StationWindowProfile(given, run.profilePath, run.locked));
    window.DoModal();
    for (const StationTableRow& row : window.Control().Table().RowsNow()) {
        if (row.state != BoardRow::State::kSucceeded && row.state != BoardRow::State::kQueued) {
            return 1;
        }
    }
    return 0;
}

}  // namespace qxv
