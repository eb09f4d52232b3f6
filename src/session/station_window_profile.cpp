/*
 * Holds a station window's options, profile path and lock, and refuses what a locked station does
 * not allow. Save() and Unlock() return false with the reason in *problem; once Unlock() has
 * cleared the lock, SetLockWhenOpened() and Save() take effect. Saving with the lock choice set
 * marks the file only and does not lock this window.
 */
#include "session/station_window_profile.h"

#include <utility>

#include "core/file_path.h"
#include "core/language.h"

namespace qxv {

namespace {

constexpr BothLanguages kProfileWords[] = {
    {"保存配置...", "Save profile..."},       {"解锁", "Unlock"},
    {"保存为锁定配置", "Save as locked"},     {"配置已锁定", "Settings locked"},
    {"保存工位配置", "Save station profile"}, {"工位配置", "Station profiles"},
    {"配置已保存: ", "Profile saved: "},
};

}  // namespace

std::string ProfileWindowText(ProfileText text) {
    return kProfileWords[static_cast<int>(text)].Shown();
}

StationWindowProfile::StationWindowProfile(UpgradeOptions options, std::string path, bool locked)
    : options_(std::move(options)),
      path_(std::move(path)),
      locked_(locked),
      lockWhenOpened_(locked) {}

void StationWindowProfile::SetLockWhenOpened(bool lock) {
    if (!locked_) {
        lockWhenOpened_ = lock;
    }
}

std::string StationWindowProfile::SuggestedPath() const {
    return path_.empty() ? AbsolutePath(std::string("station-profile") + kStationProfileSuffix)
                         : path_;
}

bool StationWindowProfile::Save(std::string path, std::string* problem) {
    if (locked_) {
        *problem = "the station is locked: unlock it first";
        return false;
    }
    // Only a name with no extension gets the suffix: "line1" becomes "line1.station", while
    // "line1.txt" is kept.
    if (PathFromUtf8(path).extension().empty()) {
        path += kStationProfileSuffix;
    }
    StationProfile profile;
    profile.options = options_;
    profile.locked = lockWhenOpened_;
    if (!SaveStationProfile(path, profile, problem)) {
        return false;
    }
    // Set only after the file was written, so a failed save leaves the window with its former
    // profile.
    path_ = AbsolutePath(path);
    return true;
}

bool StationWindowProfile::Unlock(std::string* problem) {
    if (!locked_) {
        return true;
    }
    // Permission is judged by the profile file, so without a path there is nothing to ask and the
    // lock stays.
    if (path_.empty()) {
        *problem = "the station was not opened from a profile file";
        return false;
    }
    if (!MayChangeStationProfile(path_, problem)) {
        return false;
    }
    locked_ = false;
    return true;
}

}  // namespace qxv
