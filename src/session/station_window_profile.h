#pragma once
// What a station window knows of its profile: the options the station was opened with,
// the file it came from (if any) and whether its settings are locked. A locked station
// keeps its settings (saving, the profile's own settings and the station's options are
// disabled; Start, Stop and Run the failed again still work) until it is unlocked by
// whoever may change the profile file. Both station windows show what this decides.

#include <string>

#include "session/station_profile.h"

namespace qxv {

// The profiles' file name pattern in the file dialogs.
inline constexpr char kStationProfilePattern[] = "*.station";
inline constexpr char kStationProfileSuffix[] = ".station";

// The profile's controls and dialogs in the station windows, in the display language.
enum class ProfileText {
    kSave,            // the button
    kUnlock,          // the button
    kLockWhenOpened,  // the check box: a profile saved now opens locked
    kLockedNote,      // beside the buttons while locked
    kSaveTitle,       // the file dialog's title
    kFilterName,      // the file dialog's filter, before its pattern
    kSavedNote,       // after a save, before the file's name
};
std::string ProfileWindowText(ProfileText text);

class StationWindowProfile {
  public:
    StationWindowProfile() = default;
    // options: what the station was opened with; path: its profile ("" for none);
    // locked: the settings are locked as it opens.
    StationWindowProfile(UpgradeOptions options, std::string path, bool locked);

    bool Locked() const { return locked_; }
    // The settings can be changed and saved.
    bool SettingsEnabled() const { return !locked_; }
    // The Unlock control is offered (enabled) while locked.
    bool UnlockEnabled() const { return locked_; }
    // Whether a profile saved now opens locked (the window's check box; the profile's own
    // setting when it came from one).
    bool LockWhenOpened() const { return lockWhenOpened_; }
    void SetLockWhenOpened(bool lock);

    // The station's options as a saved profile holds them; a window control that changes
    // one of them (while the settings are enabled) changes it here too.
    UpgradeOptions& Options() { return options_; }

    const std::string& Path() const { return path_; }
    // Where the file dialog proposes to save: the profile's own file, else
    // "station-profile.station" in the current folder.
    std::string SuggestedPath() const;

    // Saves the station to path (the file dialog adds the suffix when the name has none);
    // from then on the window's profile is that file. False with *problem, in the display
    // language where it is the window's own, and nothing saved while locked.
    bool Save(std::string path, std::string* problem);
    // Unlocks the settings when this user may change the profile file; false with
    // *problem otherwise.
    bool Unlock(std::string* problem);

  private:
    UpgradeOptions options_;
    std::string path_;
    bool locked_ = false;
    bool lockWhenOpened_ = false;
};

}  // namespace qxv
