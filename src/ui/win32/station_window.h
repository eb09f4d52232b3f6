#pragma once
// The Windows station window: several boards upgraded at once. The counts at the top, a
// list view in report mode with a row per board (its bar and verdict drawn by custom
// draw), the selected board's lines in the green-on-black information box, and Start all,
// Stop all, Run the failed again, the Continuous box and Exit. Every decision is the session's
// StationControl and StationTable; the window takes their changes on a timer ten times a second and
// never waits for a board. Closing it while boards run stops every board through its
// failure ending; the window goes once each has ended. Escape does not stop running boards.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/station_control.h"
#include "session/station_table.h"
#include "session/station_window_profile.h"

namespace qxv::win32 {

// The window's controls.
inline constexpr int kStationCounts = 2001;
inline constexpr int kStationList = 2002;
inline constexpr int kStationInfoBox = 2003;
inline constexpr int kStationStartAll = 2004;
inline constexpr int kStationStopAll = 2005;
inline constexpr int kStationRunAgain = 2006;
inline constexpr int kStationInfoLabel = 2008;
// The profile's controls: Save profile, the "save as locked" box, Unlock, the note.
inline constexpr int kStationSaveProfile = 2020;
inline constexpr int kStationLockBox = 2021;
inline constexpr int kStationUnlock = 2022;
inline constexpr int kStationProfileNote = 2023;
inline constexpr int kStationContinuous = 2009;  // "连续/Continuous"

class StationWindow {
  public:
    StationWindow(UpgradeJob job, std::vector<UpgradeTarget> targets,
                  StationControlOptions options);
    ~StationWindow();
    StationWindow(const StationWindow&) = delete;
    StationWindow& operator=(const StationWindow&) = delete;

    void StartWhenShown() { startWhenShown_ = true; }
    // Asked on every tick: true closes the window as its close box would.
    void SetCloseRequest(std::function<bool()> asked) { closeAsked_ = std::move(asked); }
    // Runs the window modally; returns IDCANCEL.
    INT_PTR DoModal(HWND owner = nullptr);
    StationControl& Control() { return *control_; }
    // The station's profile: its options, its file and its lock (StationWindowProfile).
    void SetProfile(StationWindowProfile profile) { profile_ = std::move(profile); }

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void Layout();
    void OnCommand(int id, HWND control);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);
    void Tick();
    void ShowRows(const std::vector<StationTableRow>& rows, const std::vector<size_t>& changed);
    void ShowSelectedLines(bool fromStart);
    void UpdateButtons();
    void RequestClose();
    void OnSaveProfile();
    void OnUnlock();
    void ShowProfileNote(const std::string& text);

    std::unique_ptr<StationControl> control_;
    std::vector<StationTableRow> rows_;
    HWND hwnd_ = nullptr;
    HWND list_ = nullptr;
    HWND infoBox_ = nullptr;
    HFONT bigFont_ = nullptr;
    HBRUSH black_ = nullptr;
    HIMAGELIST rowImages_ = nullptr;
    std::function<bool()> closeAsked_;
    int selected_ = 0;
    size_t linesShown_ = 0;
    bool startWhenShown_ = false;
    bool closing_ = false;
    StationWindowProfile profile_;
};

}  // namespace qxv::win32
