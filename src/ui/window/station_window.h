#pragma once
// The station window: several boards upgraded at once. The counts at the top, a table
// with a row per board (its bar drawn by a delegate), the lines of the selected board in
// the green-on-black information box, and Start all, Stop all, Run the failed again and
// Exit. Every decision is the session's StationControl and StationTable; the window takes
// their changes on a timer ten times a second and never waits for a board.
//
// Closing the window while boards run stops every board through its failure ending; the
// window goes once each has ended (their run logs and records complete).

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <vector>

#include "session/station_control.h"
#include "session/station_table.h"
#include "session/station_window_profile.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace qxv::qt {

// The table's rows as Qt's views read them.
class StationTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(const std::vector<StationTableRow>& rows, const std::vector<size_t>& changed);
    const StationTableRow& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<StationTableRow> rows_;
};

// The progress column: a bar in the row's colour with its percentage on it.
class StationBarDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The verdict column: its colour kept on a selected row too.
class StationVerdictDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class StationWindow : public QDialog {
    Q_OBJECT
  public:
    StationWindow(UpgradeJob job, std::vector<UpgradeTarget> targets, StationControlOptions options,
                  QWidget* parent = nullptr);
    ~StationWindow() override;

    // Start all as soon as the window is shown.
    void StartWhenShown() { startWhenShown_ = true; }
    // Asked on every tick: true closes the window as its close box would (a signal).
    void SetCloseRequest(std::function<bool()> asked) { closeAsked_ = std::move(asked); }
    int DoModal() { return exec(); }
    // The station's profile: its options, its file and its lock (StationWindowProfile).
    void SetProfile(StationWindowProfile profile);
    const StationWindowProfile& Profile() const { return profile_; }
    // Asks where to save (the file dialog); "" when the operator cancels. Tests replace it.
    using SavePathChooser = std::function<std::string(const std::string& suggested)>;
    void SetSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }

    void OnStartAll();
    void OnStopAll();
    void OnRunFailedAgain();
    void OnSaveProfile();
    void OnUnlock();

    StationControl& Control() { return *control_; }
    QTableView* Table() const { return table_; }
    StationTableModel* Model() const { return model_; }
    QPlainTextEdit* InfoBox() const { return infoBox_; }
    QLabel* Counts() const { return counts_; }
    QPushButton* StartButton() const { return startButton_; }
    QPushButton* StopButton() const { return stopButton_; }
    QPushButton* AgainButton() const { return againButton_; }
    QPushButton* ExitButton() const { return exitButton_; }
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* UnlockButton() const { return unlockButton_; }
    QCheckBox* LockBox() const { return lockBox_; }
    QLabel* ProfileNote() const { return profileNote_; }
    // "连续/Continuous": the rounds started from now on take each slot's next board.
    QCheckBox* ContinuousBox() const { return continuousBox_; }
    // Takes what changed now (the timer does it ten times a second).
    void Tick();

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    // Escape does not stop running boards: that takes Stop all, Exit or the close box.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowSelectedLines(bool fromStart);
    void UpdateButtons();

    std::unique_ptr<StationControl> control_;
    StationTableModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QPlainTextEdit* infoBox_ = nullptr;
    QLabel* counts_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* againButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* unlockButton_ = nullptr;
    QCheckBox* lockBox_ = nullptr;
    QLabel* profileNote_ = nullptr;
    StationWindowProfile profile_;
    SavePathChooser chooseSavePath_;
    QCheckBox* continuousBox_ = nullptr;
    QTimer* timer_ = nullptr;
    std::function<bool()> closeAsked_;
    int selected_ = 0;
    size_t linesShown_ = 0;
    bool startWhenShown_ = false;
    bool started_ = false;
    bool closing_ = false;
    int closeResult_ = 0;
};

}  // namespace qxv::qt
