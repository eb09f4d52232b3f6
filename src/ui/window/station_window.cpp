/*
 * Shows a run of several boards and passes the operator's requests to StationControl. A timer
 * calls Tick, which takes the control's changes into the table model, the counts and the
 * information box, then works out the buttons afresh. selected_ and linesShown_ record whose lines
 * the box holds and how many of them. Closing during a run takes two stages: done() asks the
 * boards to stop and sets closing_, and a later Tick ends the dialog once nothing runs.
 */
#include "ui/window/station_window.h"

#include <QBrush>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/app_info.h"
#include "core/message_box.h"
#include "core/said.h"
#include "session/slot_waiter.h"
#include "ui/window/text_progress_ctrl.h"

namespace qxv::qt {

namespace {

constexpr int kTickMs = 100;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A board's line as the information box shows it: without its line end.
QString BoxLine(std::string line) {
    // appendPlainText starts a new paragraph for each call, so a line end left here would show as
    // an empty line. "A\r\nB\r\n" comes out as "A\nB", two lines in the box.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    QString text = Q(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

// Another number of rows resets the model, since the views' indexes no longer fit, and changed is
// then not used. With the same number the rows are replaced in place, which leaves the selection
// and the scroll position alone.
void StationTableModel::SetRows(const std::vector<StationTableRow>& rows,
                                const std::vector<size_t>& changed) {
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    rows_ = rows;
    // The views are told only of the rows listed in changed; a row that differs but is not listed
    // would keep its old look until something else repaints it.
    for (size_t row : changed) {
        emit dataChanged(index(static_cast<int>(row), 0),
                         index(static_cast<int>(row), kStationColumns - 1));
    }
}

// A cell has no children in a flat table, so a valid parent gets 0 here and in columnCount, as Qt
// expects of a table model.
int StationTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StationTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kStationColumns;
}

QVariant StationTableModel::data(const QModelIndex& index, int role) const {
    // Keeps Row() within range, as its at() throws for a row that does not exist.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const StationTableRow& row = Row(index.row());
    const auto column = static_cast<StationColumn>(index.column());
    if (role == Qt::DisplayRole) {
        switch (column) {
            case StationColumn::kTarget:
                return Q(row.target);
            case StationColumn::kAdapter:
                return Q(row.adapter);
            case StationColumn::kStep:
                return Q(row.step);
            case StationColumn::kProgress:
                // A number, not text: StationBarDelegate reads it back with toInt(), and a
                // negative value makes it draw an empty frame.
                return row.percent;
            case StationColumn::kRate:
                return Q(row.rate);
            case StationColumn::kTimeLeft:
                return Q(row.timeLeft);
            case StationColumn::kVerdict:
                return Q(row.verdict);
            case StationColumn::kBoards:
                return Q(row.boards);
        }
    }
    if (role == Qt::ForegroundRole && column == StationColumn::kVerdict) {
        return QBrush(ColorFromRef(row.colour));
    }
    if (role == Qt::FontRole && column == StationColumn::kVerdict) {
        // Only the weight is set; the view's own font supplies the family and the size.
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // Answered for every column, so both delegates can ask their own cell for the row's colour.
    if (role == Qt::UserRole) {
        return static_cast<unsigned>(row.colour);
    }
    return {};
}

QVariant StationTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kStationColumns) {
        return {};
    }
    return Q(StationColumnTitle(static_cast<StationColumn>(section)));
}

// Paints the whole cell without the base class, so a selected row's highlight does not appear in
// this column. The painter is shared with the other cells, hence the save and restore around the
// pen and clip changes.
void StationBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const int percent = index.data(Qt::DisplayRole).toInt();
    const QColor colour = ColorFromRef(index.data(Qt::UserRole).toUInt());
    const QRect frame = option.rect.adjusted(3, 3, -3, -3);
    painter->save();
    painter->fillRect(option.rect, option.palette.base());
    painter->setPen(QColor(0xA0, 0xA0, 0xA0));
    painter->fillRect(frame, Qt::white);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, so it is shrunk by one to stay inside the frame.
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    if (percent > 0) {
        QRect filled = frame.adjusted(1, 1, -1, -1);
        // A percentage above 100 fills the bar and no more. In a cell 150 wide the frame is 144
        // and its inside 142, so 50 percent fills 71 pixels.
        filled.setWidth(filled.width() * std::min(percent, 100) / 100);
        painter->fillRect(filled, colour);
    }
    if (percent >= 0) {
        // The percentage in the bar's colour on white, in white on the filled part.
        const QString text = QString::number(percent) + QLatin1Char('%');
        painter->setPen(colour);
        painter->drawText(frame, Qt::AlignCenter, text);
        // The same text is drawn again at the same place, clipped to the filled part, so a digit
        // across the bar's end changes colour in the middle. At 50 percent of a 144 pixel frame
        // the clip is 72 wide and ends at the same pixel as the bar, which starts one pixel
        // further in.
        QRect filled = frame;
        filled.setWidth(frame.width() * std::min(percent, 100) / 100);
        painter->setClipRect(filled);
        painter->setPen(Qt::white);
        painter->drawText(frame, Qt::AlignCenter, text);
    }
    painter->restore();
}

void StationVerdictDelegate::initStyleOption(QStyleOptionViewItem* option,
                                             const QModelIndex& index) const {
    // Goes first, because it fills the palette from the cell's data and would overwrite the
    // colours set below.
    QStyledItemDelegate::initStyleOption(option, index);
    const QColor colour = ColorFromRef(index.data(Qt::UserRole).toUInt());
    option->palette.setColor(QPalette::Text, colour);
    // The style uses this colour for a selected row; without it the verdict would turn to the
    // black of the table's palette.
    option->palette.setColor(QPalette::HighlightedText, colour);
}

StationWindow::StationWindow(UpgradeJob job, std::vector<UpgradeTarget> targets,
                             StationControlOptions options, QWidget* parent)
    : QDialog(parent),
      control_(std::make_unique<StationControl>(std::move(job), std::move(targets),
                                                std::move(options))) {
    setWindowTitle(QString::fromUtf8(kMainWindowCaption));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    counts_ = new QLabel(this);
    counts_->setObjectName(QStringLiteral("counts"));
    QFont big = counts_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    counts_->setFont(big);

    model_ = new StationTableModel(this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setItemDelegateForColumn(static_cast<int>(StationColumn::kProgress),
                                     new StationBarDelegate(table_));
    table_->setItemDelegateForColumn(static_cast<int>(StationColumn::kVerdict),
                                     new StationVerdictDelegate(table_));
    QPalette tablePalette = table_->palette();
    // Both groups are set so that the selected row looks the same when the window loses the focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        tablePalette.setColor(group, QPalette::Highlight, QColor(0xD8, 0xE8, 0xFF));
        tablePalette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    table_->setPalette(tablePalette);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(static_cast<int>(StationColumn::kTarget), 130);
    table_->setColumnWidth(static_cast<int>(StationColumn::kAdapter), 130);
    table_->setColumnWidth(static_cast<int>(StationColumn::kStep), 110);
    table_->setColumnWidth(static_cast<int>(StationColumn::kProgress), 150);
    table_->setColumnWidth(static_cast<int>(StationColumn::kVerdict), 140);

    infoBox_ = new QPlainTextEdit(this);
    infoBox_->setObjectName(QStringLiteral("infoBox"));
    infoBox_->setReadOnly(true);
    infoBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    infoBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette palette = infoBox_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::black);
        palette.setColor(group, QPalette::Text, QColor(0, 0xFF, 0));
    }
    infoBox_->setPalette(palette);

    startButton_ = new QPushButton(Q(StationWindowText(StationText::kStartAll)), this);
    stopButton_ = new QPushButton(Q(StationWindowText(StationText::kStopAll)), this);
    againButton_ = new QPushButton(Q(StationWindowText(StationText::kRunFailedAgain)), this);
    exitButton_ = new QPushButton(Q(StationWindowText(StationText::kExit)), this);
    saveButton_ = new QPushButton(Q(ProfileWindowText(ProfileText::kSave)), this);
    unlockButton_ = new QPushButton(Q(ProfileWindowText(ProfileText::kUnlock)), this);
    lockBox_ = new QCheckBox(Q(ProfileWindowText(ProfileText::kLockWhenOpened)), this);
    profileNote_ = new QLabel(this);
    profileNote_->setObjectName(QStringLiteral("profileNote"));
    // Buttons in a dialog are auto-default unless told otherwise, and Enter would then press one;
    // here that could start or stop the boards unintentionally.
    for (QPushButton* button :
         {startButton_, stopButton_, againButton_, exitButton_, saveButton_, unlockButton_}) {
        button->setAutoDefault(false);
    }
    connect(startButton_, &QPushButton::clicked, this, &StationWindow::OnStartAll);
    connect(stopButton_, &QPushButton::clicked, this, &StationWindow::OnStopAll);
    connect(againButton_, &QPushButton::clicked, this, &StationWindow::OnRunFailedAgain);
    // Exit and the close box both pass through reject() to done(), so both follow the same closing
    // path while boards run.
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton_, &QPushButton::clicked, this, &StationWindow::OnSaveProfile);
    connect(unlockButton_, &QPushButton::clicked, this, &StationWindow::OnUnlock);
    connect(lockBox_, &QCheckBox::toggled, this, [this](bool checked) {
        profile_.SetLockWhenOpened(checked);
        UpdateButtons();
    });
    chooseSavePath_ = [this](const std::string& suggested) {
        // Qt takes the pattern from the parentheses, so the filter has to read as name, space,
        // "(pattern)".
        const QString filter =
            Q(ProfileWindowText(ProfileText::kFilterName) + " (" + kStationProfilePattern + ")");
        return QFileDialog::getSaveFileName(this, Q(ProfileWindowText(ProfileText::kSaveTitle)),
                                            Q(suggested), filter)
            .toStdString();
    };
    continuousBox_ = new QCheckBox(Q(DisplayText(TextId::kContinuousMode)), this);
    continuousBox_->setObjectName(QStringLiteral("continuous"));
    // Set before the connection below, so that showing the initial state does not write it back to
    // the control and the profile.
    continuousBox_->setChecked(control_->Continuous());
    continuousBox_->setToolTip(Q(SlotWaitText(SlotWait::kNextBoard).Shown()));
    connect(continuousBox_, &QCheckBox::toggled, this, [this](bool on) {
        control_->SetContinuous(on);
        profile_.Options().continuous = on;  // a profile saved now keeps it
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    buttons->addWidget(againButton_);
    buttons->addWidget(continuousBox_);
    buttons->addStretch(1);
    buttons->addWidget(exitButton_);
    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(saveButton_);
    profileRow->addWidget(lockBox_);
    profileRow->addWidget(unlockButton_);
    profileRow->addWidget(profileNote_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts_);
    layout->addWidget(table_, 3);
    layout->addWidget(new QLabel(Q(StationWindowText(StationText::kInformation)), this));
    layout->addWidget(infoBox_, 2);
    layout->addLayout(profileRow);
    layout->addLayout(buttons);
    resize(1000, 560);

    // Has to follow setModel, which gives the table its selection model. When no row is current,
    // selected_ falls back to row 0.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                selected_ = current.isValid() ? current.row() : 0;
                ShowSelectedLines(true);
            });
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &StationWindow::Tick);
    timer_->start(kTickMs);
    // One tick by hand, so that the rows the control already has are in the model before
    // selectRow(0) looks for the first.
    Tick();
    table_->selectRow(0);
    UpdateButtons();
}

StationWindow::~StationWindow() = default;

void StationWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once, and started_ keeps a later show from starting the
    // boards again; after a refused start it is still false, so the next show tries once more. The
    // zero timer leaves the start to the event loop, after this event has been handled.
    if (startWhenShown_ && !started_) {
        QTimer::singleShot(0, this, &StationWindow::OnStartAll);
    }
}

void StationWindow::keyPressEvent(QKeyEvent* event) {
    // QDialog's own handler would turn Escape into reject() and so begin to stop the boards. With
    // nothing running, Escape closes the window as usual.
    if (event->key() == Qt::Key_Escape && control_->Running()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void StationWindow::OnStartAll() {
    // Once closing has begun the control is not asked at all, so no new round can start behind the
    // stopping one.
    if (!closing_ && control_->StartAll()) {
        started_ = true;
        // linesShown_ is the offset of the next line to read, so it returns to 0 together with the
        // clearing of the box.
        linesShown_ = 0;
        infoBox_->clear();
    } else if (!control_->LastRefusal().empty()) {
        ShowMessageBox(control_->LastRefusal(), this);
    }
    UpdateButtons();
}

void StationWindow::OnStopAll() {
    control_->StopAll();
    UpdateButtons();
}

void StationWindow::OnRunFailedAgain() {
    if (!closing_ && control_->RunFailedAgain()) {
        // Reloads the box at once with the lines the table now holds for the selected board.
        ShowSelectedLines(true);
    } else if (!control_->LastRefusal().empty()) {
        ShowMessageBox(control_->LastRefusal(), this);
    }
    UpdateButtons();
}

void StationWindow::SetProfile(StationWindowProfile profile) {
    profile_ = std::move(profile);
    // Without the blocker, setChecked would fire the toggled handler and write the value back into
    // the profile just set.
    const QSignalBlocker quiet(lockBox_);
    lockBox_->setChecked(profile_.LockWhenOpened());
    profileNote_->setText(profile_.Locked() ? Q(ProfileWindowText(ProfileText::kLockedNote))
                                            : QString());
    UpdateButtons();
}

void StationWindow::OnSaveProfile() {
    // Repeats the button's own condition, since the method is public and can be called without the
    // button.
    if (!profile_.SettingsEnabled() || !chooseSavePath_) {
        return;
    }
    const std::string path = chooseSavePath_(profile_.SuggestedPath());
    if (path.empty()) {
        return;
    }
    std::string problem;
    if (profile_.Save(path, &problem)) {
        profileNote_->setText(Q(ProfileWindowText(ProfileText::kSavedNote) + profile_.Path()));
    } else {
        ShowMessageBox(problem, this);
    }
}

void StationWindow::OnUnlock() {
    std::string problem;
    // Success removes the locked note; a failure leaves it and shows the reason. Either way
    // UpdateButtons reads the lock again.
    if (profile_.Unlock(&problem)) {
        profileNote_->clear();
    } else {
        ShowMessageBox(problem, this);
    }
    UpdateButtons();
}

void StationWindow::Tick() {
    // The request is no longer asked for once closing has begun. If nothing runs, reject() closes
    // the window right here and closing_ stays false, so the block at the end does not close it a
    // second time.
    if (closeAsked_ && !closing_ && closeAsked_()) {
        reject();
    }
    StationTable::Change change;
    if (control_->Table().TakeChange(StationTable::Clock::now(), &change)) {
        model_->SetRows(change.rows, change.changedRows);
        counts_->setText(Q(StationCountsText(change.counts)));
        if (change.linesChanged) {
            ShowSelectedLines(false);
        }
    }
    UpdateButtons();
    // The second stage of closing. Earlier ticks return without waiting, which keeps the window
    // responsive while the boards end; WaitEnded is called only when none is running, and the
    // dialog then ends with the result done() was given.
    if (closing_ && !control_->Running()) {
        control_->WaitEnded();
        timer_->stop();
        QDialog::done(closeResult_);
    }
}

void StationWindow::ShowSelectedLines(bool fromStart) {
    // The offset belongs to one board's lines, so a change of board starts again from 0.
    if (fromStart) {
        infoBox_->clear();
        linesShown_ = 0;
    }
    const std::vector<std::string> lines =
        control_->Table().LinesOf(static_cast<size_t>(selected_), linesShown_);
    for (const std::string& line : lines) {
        infoBox_->appendPlainText(BoxLine(line));
    }
    // With 12 lines shown and 3 new ones returned, this becomes 15, and the next call asks from
    // there, so no line is added twice.
    linesShown_ += lines.size();
    // Scrolls to the end only when something was added, so a reader who has scrolled up is not
    // moved by an empty read.
    if (!lines.empty()) {
        infoBox_->verticalScrollBar()->setValue(infoBox_->verticalScrollBar()->maximum());
    }
}

// Works out every state afresh from the control, the profile and closing_, so callers need not
// track what changed. Exit is left alone: pressed again during closing, it reaches done(), which
// then does nothing.
void StationWindow::UpdateButtons() {
    const bool running = control_->Running();
    startButton_->setEnabled(!running && !closing_);
    stopButton_->setEnabled(running && !closing_);
    // Needs at least one row that did not succeed, besides an idle station.
    againButton_->setEnabled(!running && !closing_ &&
                             !control_->Table().UnsuccessfulRows().empty());
    continuousBox_->setEnabled(!running && !closing_ && ContinuousServes(control_->Targets()) &&
                               profile_.SettingsEnabled());
    // A locked station keeps its settings: only whoever may change its profile unlocks it.
    const bool settings = profile_.SettingsEnabled() && !closing_;
    saveButton_->setEnabled(settings);
    lockBox_->setEnabled(settings);
    // Shown by the lock alone but enabled by a separate answer of the profile, so it can be
    // visible and greyed.
    unlockButton_->setVisible(profile_.Locked());
    unlockButton_->setEnabled(profile_.UnlockEnabled() && !closing_);
}

void StationWindow::done(int result) {
    // With nothing running the window closes at once; the timer stops first so that no tick
    // follows on a closed window.
    if (!control_->Running()) {
        timer_->stop();
        QDialog::done(result);
        return;
    }
    // Every board takes its failure ending first; the timer closes the window after.
    if (!closing_) {
        // Only the first request counts: later ones neither stop the boards again nor replace the
        // result. QDialog::done is not called here, so the window stays open and exec() does not
        // return yet.
        closing_ = true;
        closeResult_ = result;
        control_->StopAll();
        counts_->setText(Q(StationWindowText(StationText::kStopping)));
        UpdateButtons();
    }
}

}  // namespace qxv::qt
