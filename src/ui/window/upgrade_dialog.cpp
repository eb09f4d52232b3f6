#include "ui/window/upgrade_dialog.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>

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

QLabel* VerdictLabel(QWidget* parent, const char* name, QRect at) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(at);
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
                   Qt::WindowCloseButtonHint);
    setWindowIcon(icon);
    setFont(DialogFont());
    const DialogUnits du = DialogUnits::ForFont(font());
    setFixedSize(du.Size(354, 230));

    auto* infoLabel = WithControlText(new QLabel(this), QXV_IDD_MAIN, QXV_IDC_INFO_LABEL);
    infoLabel->setGeometry(du.Rect(7, 13, 20, 8));

    infoBox = new QPlainTextEdit(this);
    infoBox->setObjectName(QStringLiteral("infoBox"));
    infoBox->setGeometry(du.Rect(7, 26, 340, 97));
    infoBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    infoBox->setReadOnly(true);
    infoBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette infoPalette = infoBox->palette();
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
    verdictTitle_ = VerdictLabel(this, "verdictTitle", du.Rect(7, 168, 340, 10));
    QFont bold = verdictTitle_->font();
    bold.setBold(true);
    verdictTitle_->setFont(bold);
    verdictText_ = VerdictLabel(this, "verdictText", du.Rect(7, 205, 340, 24));

    // Desktops here offer no window menu to extend, so the About item lives in a small
    // menu button in the free corner above the information box, and in a context menu
    // on the window's background.
    windowMenu_ = new QMenu(this);
    QAction* about = windowMenu_->addAction(QString::fromUtf8(DisplayText(TextId::kAboutMenu)));
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kIdmAboutBox); });
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("menuButton"));
    menuButton_->setText(QStringLiteral("…"));
    menuButton_->setToolTip(about->text().remove(QLatin1Char('&')));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setMenu(windowMenu_);
    menuButton_->setGeometry(du.Rect(333, 10, 14, 13));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { windowMenu_->popup(mapToGlobal(at)); });

    session_.Opened();
}

CQX_Vantorix001Dlg::~CQX_Vantorix001Dlg() {
    session_.StopRunsAndWait();
}

int CQX_Vantorix001Dlg::CopySettings(const UpgradeSettings& from) {
    return session_.CopySettings(from);
}

void CQX_Vantorix001Dlg::SetSettingsEditor(WindowRun::SettingsEditor editor) {
    session_.SetSettingsEditor(std::move(editor));
}

template <typename F>
void CQX_Vantorix001Dlg::OnUiThread(F&& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(this, std::forward<F>(call), Qt::BlockingQueuedConnection);
}

void CQX_Vantorix001Dlg::AppendInfoLine(const std::string& line) {
    OnUiThread([this, &line] {
        QString text = QString::fromUtf8(line);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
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
    OnUiThread([this, enable] { session_.StartEnabled(enable); });
}

void CQX_Vantorix001Dlg::ShowRunButtons(bool startEnabled, bool settingsEnabled) {
    startButton_->setEnabled(startEnabled);
    settingsButton_->setEnabled(settingsEnabled);
}

void CQX_Vantorix001Dlg::CallVerdictDueAfter(int delayMs) {
    QTimer::singleShot(delayMs, this, [this] { session_.VerdictDue(); });
}

void CQX_Vantorix001Dlg::ShowVerdict(const WindowVerdict& verdict) {
    for (QLabel* label : {verdictTitle_, verdictText_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ColorFromRef(verdict.colour));
        label->setPalette(palette);
    }
    verdictTitle_->setText(QString::fromStdString(verdict.title));
    verdictText_->setText(QString::fromStdString(verdict.explanation));
    verdictText_->setToolTip(verdictText_->text());
}

void CQX_Vantorix001Dlg::ShowMessage(const MessageBoxRequest& request) {
    ShowMessageBox(request);
    if (request.endsProgram) {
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
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(kWorkerPollMs);
    loop.exec();
}

void CQX_Vantorix001Dlg::done(int result) {
    session_.Close(result);
}

void CQX_Vantorix001Dlg::EndModal(int result) {
    QDialog::done(result);
}

void CQX_Vantorix001Dlg::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, or else closes the window as OK does.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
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
    if (!centred_ && parentWidget() == nullptr) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

}  // namespace qxv::qt
