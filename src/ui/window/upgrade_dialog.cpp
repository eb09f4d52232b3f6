/*
 * Builds the main window, hands its button, close and timer events to session_, and carries out on
 * the widgets what the session asks through the WindowFace methods. Most report calls go through
 * OnUiThread(), which runs them on the window's thread and holds a worker until they are done.
 * Waiting for a worker must therefore keep an event loop running, as ServeReportsUntil() does, or
 * both threads would wait for each other. Closing takes two steps: done() asks the session, and
 * EndModal() really ends the dialog.
 */
#include "ui/window/upgrade_dialog.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <chrono>

#include "artwork.h"
#include "core/app_info.h"
#include "core/message_box.h"
#include "core/run_log.h"
#include "core/text_catalogue.h"
#include "session/window_texts.h"
#include "ui/window/about_dialog.h"
#include "ui/window/control_text.h"
#include "ui/window/dialog_units.h"

namespace qxv::qt {
namespace {

// How often the closing window looks whether the workers have ended. The wait runs an
// event loop, so reports from the worker keep being served in between.
constexpr int kWorkerPollMs = 5;
// How often the line under the bar follows a wait's clock.
constexpr int kWaitTickMs = 250;
// The layout's size in dialog units: the window's smallest size.
constexpr int kLayoutWidth = 354;
constexpr int kLayoutHeight = 230;

QLabel* VerdictLabel(QWidget* parent, const char* name, QRect at) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(at);
    // Keeps characters such as < in a text from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

CQX_Vantorix001Dlg::CQX_Vantorix001Dlg(QWidget* parent)
    : QDialog(parent), icon(AppIcon()), brush(Qt::black) {
    setWindowTitle(QString::fromUtf8(kMainWindowCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setWindowIcon(icon);
    setFont(DialogFont());
    // Must follow setFont(): the units are measured from the window's font, and the positions
    // below are all derived from them.
    const DialogUnits du = DialogUnits::ForFont(font());
    // The layout is the smallest size; a larger window gives the information box the room.
    setMinimumSize(du.Size(kLayoutWidth, kLayoutHeight));
    resize(du.Size(kLayoutWidth, kLayoutHeight));

    auto* infoLabel = WithControlText(new QLabel(this), QXV_IDD_MAIN, QXV_IDC_INFO_LABEL);
    infoLabel->setGeometry(du.Rect(7, 13, 20, 8));

    infoBox = new QPlainTextEdit(this);
    infoBox->setObjectName(QStringLiteral("infoBox"));
    infoBox->setGeometry(du.Rect(7, 26, 340, 97));
    // Both bars are hidden but still hold the scroll position, which AppendInfoLine() sets through
    // them. With wrapping off, a long line runs out of view on the right.
    infoBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    infoBox->setReadOnly(true);
    infoBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette infoPalette = infoBox->palette();
    // Setting all three groups keeps the colours the same when the window loses focus or the box
    // is disabled. The text colour 0x00FF00 has red in its low byte, so it comes out green.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        infoPalette.setBrush(group, QPalette::Base, brush);
        infoPalette.setColor(group, QPalette::Window, ColorFromRef(infoBackColour));
        infoPalette.setColor(group, QPalette::Text, ColorFromRef(infoTextColour));
    }
    infoBox->setPalette(infoPalette);

    auto* progressLabel = WithControlText(new QLabel(this), QXV_IDD_MAIN, QXV_IDC_PROGRESS_LABEL);
    progressLabel->setGeometry(du.Rect(7, 131, 60, 8));

    progress = new CTextProgressCtrl(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setGeometry(du.Rect(7, 151, 340, 14));

    startButton_ = WithControlText(new QPushButton(this), QXV_IDD_MAIN, QXV_IDC_START);
    startButton_->setObjectName(QStringLiteral("startButton"));
    startButton_->setGeometry(du.Rect(11, 187, 50, 14));
    exitButton_ = WithControlText(new QPushButton(this), QXV_IDD_MAIN, QXV_IDC_EXIT);
    exitButton_->setObjectName(QStringLiteral("exitButton"));
    exitButton_->setGeometry(du.Rect(288, 187, 50, 14));
    connect(startButton_, &QPushButton::clicked, this, &CQX_Vantorix001Dlg::OnStart);
    connect(exitButton_, &QPushButton::clicked, this, &CQX_Vantorix001Dlg::OnExit);

    // Beside Start, in the row's free space; offered once the wizard can be reopened.
    settingsButton_ = WithControlText(new QPushButton(this), QXV_IDD_MAIN, QXV_IDC_SETTINGS);
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    settingsButton_->setGeometry(du.Rect(66, 187, 50, 14));
    settingsButton_->setEnabled(false);
    connect(settingsButton_, &QPushButton::clicked, this, &CQX_Vantorix001Dlg::OnSettings);

    // The verdict: its title right under the bar, its explanation in the free band under
    // the buttons, where three lines fit.
    // While a run waits the title's place tells what for and how long, in the dialog's
    // bold font; a verdict is large, to be read from across the bench.
    verdictTitle_ = VerdictLabel(this, "verdictTitle", du.Rect(7, 166, 340, 20));
    statusFont_ = verdictTitle_->font();
    statusFont_.setBold(true);
    verdictFont_ = statusFont_;
    // A 10 point dialog font gives a 16 point verdict.
    verdictFont_.setPointSizeF(statusFont_.pointSizeF() * 1.6);
    verdictTitle_->setFont(statusFont_);
    verdictText_ = VerdictLabel(this, "verdictText", du.Rect(7, 205, 340, 24));

    targetLabel_ = new QLabel(this);
    targetLabel_->setObjectName(QStringLiteral("targetLabel"));
    targetLabel_->setTextFormat(Qt::PlainText);
    targetLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    targetLabel_->setGeometry(du.Rect(120, 131, 227, 8));

    logFolderButton_ =
        WithControlText(new QPushButton(this), QXV_IDD_MAIN, QXV_IDC_OPEN_LOG_FOLDER);
    logFolderButton_->setObjectName(QStringLiteral("logFolderButton"));
    logFolderButton_->setGeometry(du.Rect(121, 187, 60, 14));
    // Read once, when the window is built; OpenLogFolder() asks the log again at each click.
    logFolderButton_->setEnabled(RunLog::Instance().IsOpen());
    connect(logFolderButton_, &QPushButton::clicked, this, &CQX_Vantorix001Dlg::OpenLogFolder);

    waitTimer_ = new QTimer(this);
    // Only prepared here; StartWaitClock() starts it and ShowVerdict() stops it.
    waitTimer_->setInterval(kWaitTickMs);
    connect(waitTimer_, &QTimer::timeout, this, &CQX_Vantorix001Dlg::RefreshWaitStatus);
    // No is the default button, so pressing Enter out of habit does not close the window during a
    // run.
    closeQuestion_ = [this] {
        return QMessageBox::question(this, QString::fromStdString(CloseQuestionCaption()),
                                     QString::fromStdString(CloseQuestionText()),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    folderOpener_ = [](const QString& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };

    // Desktops here offer no window menu to extend, so the About item lives in a small
    // menu button in the free corner above the information box, and in a context menu
    // on the window's background.
    windowMenu_ = new QMenu(this);
    QAction* about = windowMenu_->addAction(QString::fromUtf8(DisplayText(TextId::kAboutMenu)));
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kIdmAboutBox); });
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("menuButton"));
    menuButton_->setText(QStringLiteral("…"));
    // The & marks the menu item's shortcut letter; a tooltip would show it as a plain character.
    menuButton_->setToolTip(about->text().remove(QLatin1Char('&')));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setMenu(windowMenu_);
    menuButton_->setGeometry(du.Rect(333, 10, 14, 13));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in window coordinates, while popup() takes screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { windowMenu_->popup(mapToGlobal(at)); });

    // Comes last because the session holds this window as its face: by now the labels, buttons and
    // timers that the face methods use exist.
    session_.Opened();
}

CQX_Vantorix001Dlg::~CQX_Vantorix001Dlg() {
    // The workers report into this object, so they have to end here in the destructor's body,
    // while the members, the widgets and this class's overrides are still in place.
    session_.StopRunsAndWait();
}

int CQX_Vantorix001Dlg::CopySettings(const UpgradeSettings& from) {
    return session_.CopySettings(from);
}

void CQX_Vantorix001Dlg::SetSettingsEditor(WindowRun::SettingsEditor editor) {
    session_.SetSettingsEditor(std::move(editor));
}

// Runs a call on the window's thread and returns when it has finished, whichever thread asks.
// Since the caller is held that long, the lambdas may capture its arguments by reference, as
// AppendInfoLine() does. A worker calling this makes no progress until the window's thread gets
// back to its event loop.
template <typename F>
void CQX_Vantorix001Dlg::OnUiThread(F&& call) {
    // A blocking queued call to the thread one is already on would wait for itself forever, so
    // here the call is made directly.
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(this, std::forward<F>(call), Qt::BlockingQueuedConnection);
}

void CQX_Vantorix001Dlg::AppendInfoLine(const std::string& line) {
    OnUiThread([this, &line] {
        QString text = QString::fromUtf8(InfoBoxText(line));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // appendPlainText() starts a new paragraph by itself, so one line end is dropped: "done\n"
        // fills one row instead of adding an empty one after it. A second line end at the end
        // stays and gives a blank row.
        if (text.endsWith(QLatin1Char('\n'))) {
            text.chop(1);
        }
        infoBox->appendPlainText(text);
        // The newest line in view; the box keeps its horizontal position at the start.
        QScrollBar* vertical = infoBox->verticalScrollBar();
        vertical->setValue(vertical->maximum());
        infoBox->horizontalScrollBar()->setValue(0);
    });
}

void CQX_Vantorix001Dlg::SetProgressRange(int32_t max) {
    OnUiThread([this, max] { progress->SetRange(0, max); });
}

void CQX_Vantorix001Dlg::SetProgressPos(int32_t pos) {
    OnUiThread([this, pos] { progress->SetPos(pos); });
}

void CQX_Vantorix001Dlg::SetBarColour(uint32_t colour) {
    // The bar repaints before it stores a colour: the second call shows it at once.
    OnUiThread([this, colour] {
        progress->SetColour(ProgressColour::kBar, colour);
        progress->SetColour(ProgressColour::kBar, colour);
    });
}

void CQX_Vantorix001Dlg::AppendOwnLine(const std::string& line) {
    AppendInfoLine(line + "\r\n");
}

void CQX_Vantorix001Dlg::EnableStart(bool enable) {
    // The request goes to the session and not straight to the button; ShowRunButtons() is where
    // the buttons' states are set.
    OnUiThread([this, enable] { session_.StartEnabled(enable); });
}

void CQX_Vantorix001Dlg::ShowRunButtons(bool startEnabled, bool settingsEnabled) {
    startButton_->setEnabled(startEnabled);
    settingsButton_->setEnabled(settingsEnabled);
}

void CQX_Vantorix001Dlg::CallVerdictDueAfter(int delayMs) {
    // With this as the context object, the call is dropped if the window is destroyed before the
    // delay ends.
    QTimer::singleShot(delayMs, this, [this] { session_.VerdictDue(); });
}

void CQX_Vantorix001Dlg::ShowVerdict(const WindowVerdict& verdict) {
    // Stopped first, so that a later tick cannot put a wait line over the verdict's title.
    waitTimer_->stop();
    for (QLabel* label : {verdictTitle_, verdictText_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ColorFromRef(verdict.colour));
        label->setPalette(palette);
    }
    verdictTitle_->setFont(verdictFont_);
    ShowBar(BarAtEnding(verdict.verdict));
    verdictTitle_->setText(QString::fromStdString(verdict.title));
    verdictText_->setText(QString::fromStdString(verdict.explanation));
    // An explanation too long for the label is cut off at its lower edge; the tooltip holds the
    // whole text.
    verdictText_->setToolTip(verdictText_->text());
}

void CQX_Vantorix001Dlg::ShowBar(const std::vector<BarMessage>& messages) {
    // Sent in the order given, since a message that repaints shows what the earlier ones have
    // stored.
    for (const BarMessage& m : messages) {
        progress->Message(m.message, m.wParam, m.lParam);
    }
}

void CQX_Vantorix001Dlg::RefreshWaitStatus() {
    const std::optional<std::string> status = session_.WaitStatusLine();
    // Without a wait there is nothing to show, and the text already there, such as a verdict, is
    // left alone.
    if (!status) {
        return;
    }
    // Takes back the large font and the colour that an earlier verdict left on the same label.
    verdictTitle_->setFont(statusFont_);
    verdictTitle_->setPalette(palette());
    verdictTitle_->setText(QString::fromStdString(*status));
}

void CQX_Vantorix001Dlg::ShowTarget(const std::string& text) {
    targetLabel_->setText(QString::fromStdString(text));
}

void CQX_Vantorix001Dlg::StartWaitClock() {
    // The first tick comes a full interval later, and starting a running timer begins its interval
    // again. RefreshWaitStatus() fills the line sooner when called directly.
    waitTimer_->start();
}

bool CQX_Vantorix001Dlg::ConfirmClose() {
    return closeQuestion_();
}

void CQX_Vantorix001Dlg::OpenLogFolder() {
    const RunLog& log = RunLog::Instance();
    if (log.IsOpen()) {
        // absolutePath() gives the directory without the file name: /tmp/logs/run.log opens
        // /tmp/logs.
        folderOpener_(QFileInfo(QString::fromStdString(log.FullPath())).absolutePath());
    }
}

// Places the widgets from their base positions plus the room the window has beyond its smallest
// size. With 100 pixels more width and 60 more height, the information box grows by both, the bar
// moves down 60 and widens by 100, and Exit moves down 60 and right 100. The base rectangles
// repeat those of the constructor, so a change to one has to be made in both.
void CQX_Vantorix001Dlg::LayOut() {
    const DialogUnits du = DialogUnits::ForFont(font());
    // Never below zero, so a window smaller than the layout does not pull the widgets over each
    // other.
    const int dx = std::max(0, width() - du.X(kLayoutWidth));
    const int dy = std::max(0, height() - du.Y(kLayoutHeight));
    // Everything placed this way lies below the information box and moves down by dy. In addition,
    // grow stretches a widget by dx and right shifts it by dx, keeping its distance to the right
    // edge.
    auto place = [&](QWidget* w, int x, int y, int cx, int cy, bool grow, bool right) {
        QRect r = du.Rect(x, y, cx, cy);
        r.translate(right ? dx : 0, dy);
        if (grow) {
            r.setWidth(r.width() + dx);
        }
        w->setGeometry(r);
    };
    QRect box = du.Rect(7, 26, 340, 97);
    infoBox->setGeometry(box.adjusted(0, 0, dx, dy));
    // The progress label has no member of its own, so it is found among the direct children by its
    // control id.
    for (QWidget* child : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(kControlIdProperty).toInt() == QXV_IDC_PROGRESS_LABEL) {
            place(child, 7, 131, 60, 8, false, false);
        }
    }
    place(targetLabel_, 120, 131, 227, 8, false, true);
    place(progress, 7, 151, 340, 14, true, false);
    place(verdictTitle_, 7, 166, 340, 20, true, false);
    place(startButton_, 11, 187, 50, 14, false, false);
    place(settingsButton_, 66, 187, 50, 14, false, false);
    place(logFolderButton_, 121, 187, 60, 14, false, false);
    place(exitButton_, 288, 187, 50, 14, false, true);
    place(verdictText_, 7, 205, 340, 24, true, false);
    // Sits above the information box, so it follows the right edge but not the added height.
    menuButton_->setGeometry(du.Rect(333, 10, 14, 13).translated(dx, 0));
}

void CQX_Vantorix001Dlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Qt holds back the resize event of a hidden window until it is shown, so the constructor's
    // resize() does not bring LayOut() to widgets that are not made yet.
    LayOut();
}

void CQX_Vantorix001Dlg::ShowMessage(const MessageBoxRequest& request) {
    ShowMessageBox(request);
    if (request.endsProgram) {
        // With the default std::exit this does not return and the process ends with status 0; a
        // function set through SetProgramEnd() may return, and then the caller carries on.
        programEnd_(0);
    }
}

bool CQX_Vantorix001Dlg::HasLiveWorker() const {
    return session_.HasLiveWorker();
}

void CQX_Vantorix001Dlg::OnStart() {
    session_.OnStart();
}

void CQX_Vantorix001Dlg::OnSettings() {
    session_.OnSettings();
}

void CQX_Vantorix001Dlg::OnExit() {
    session_.OnExit();
}

void CQX_Vantorix001Dlg::OnSysCommand(unsigned id) {
    // The low four bits are masked out before comparing, as is usual for system commands: with the
    // About id at 16, the ids 16 to 31 all open the box.
    if ((id & 0xFFF0) == kIdmAboutBox) {
        ShowAbout();
    }
}

void CQX_Vantorix001Dlg::ShowAbout() {
    CAboutDlg about(this, AboutRunLogText(RunLog::Instance()));
    about.exec();
}

void CQX_Vantorix001Dlg::ServeReportsUntil(const std::function<bool()>& done) {
    // The wait runs an event loop, so reports from the worker keep being served.
    if (done()) {
        return;
    }
    QEventLoop loop;
    QTimer poll;
    // Capturing by reference is sound because loop.exec() returns before loop, poll and the
    // caller's condition go out of scope.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(kWorkerPollMs);
    loop.exec();
}

// Qt's accept(), reject() and the title bar's close button all end up here. The base class is not
// called, so the window stays open until EndModal() runs.
void CQX_Vantorix001Dlg::done(int result) {
    session_.Close(result);
}

void CQX_Vantorix001Dlg::EndModal(int result) {
    // The qualified name matters: a plain done(result) would go back to the session instead of
    // ending the dialog.
    QDialog::done(result);
}

void CQX_Vantorix001Dlg::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, or else closes the window as OK does.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Handled here because QDialog would press its default button instead. click() has no
        // effect on a disabled button, and accept() goes through done(), so Enter cannot get past
        // the session.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQX_Vantorix001Dlg::showEvent(QShowEvent* event) {
    // Centred at the first show only, so a later show keeps the place the operator moved the
    // window to. A window with a parent is left to QDialog's own placement.
    if (!centred_ && parentWidget() == nullptr) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            // Has to come before QDialog::showEvent(), which picks a position itself for a dialog
            // that has not been moved. The frame is used so that the title bar counts in the
            // centring.
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

}  // namespace qxv::qt
