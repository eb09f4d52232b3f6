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
#include "ui/window/about_dialog.h"
#include "ui/window/control_text.h"
#include "ui/window/dialog_units.h"

namespace qxv {
namespace {

// How often the closing window looks whether the workers have ended. The wait runs an
// event loop, so reports from the worker keep being served in between.
constexpr int kWorkerPollMs = 5;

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

    RunLog::Instance();
    settings.window = this;
}

CQX_Vantorix001Dlg::~CQX_Vantorix001Dlg() {
    StopWorkersAndWait();
}

int CQX_Vantorix001Dlg::CopySettings(const UpgradeSettings& from) {
    settings = from;
    settings.window = this;
    return 0;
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

intptr_t CQX_Vantorix001Dlg::SendProgressMessage(unsigned message, uintptr_t wParam,
                                                 intptr_t lParam) {
    intptr_t result = 0;
    OnUiThread([&] { result = progress->Message(message, wParam, lParam); });
    return result;
}

void CQX_Vantorix001Dlg::EnableStart(bool enable) {
    OnUiThread([this, enable] { startButton_->setEnabled(enable && !closing_); });
}

void CQX_Vantorix001Dlg::ShowMessage(const MessageBoxRequest& request) {
    ShowMessageBox(request);
    if (request.endsProgram) {
        programEnd_(0);
    }
}

bool CQX_Vantorix001Dlg::HasLiveWorker() const {
    return run_.HasLiveWorker();
}

void CQX_Vantorix001Dlg::OnStart() {
    if (closing_) {
        return;
    }
    settings.window = this;
    if (run_.Start(settings)) {
        EnableStart(false);
    }
}

void CQX_Vantorix001Dlg::OnExit() {
    run_.Exit(settings.linkType);
    accept();
}

void CQX_Vantorix001Dlg::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0) == kIdmAboutBox) {
        ShowAbout();
    }
}

void CQX_Vantorix001Dlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CQX_Vantorix001Dlg::StopWorkersAndWait() {
    closing_ = true;
    startButton_->setEnabled(false);
    run_.BeginClose();
    if (run_.CloseStep()) {
        return;
    }
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (run_.CloseStep()) {
            loop.quit();
        }
    });
    poll.start(kWorkerPollMs);
    loop.exec();
}

void CQX_Vantorix001Dlg::done(int result) {
    if (waiting_) {
        return;  // already closing: the first request finishes the job
    }
    waiting_ = true;
    StopWorkersAndWait();
    waiting_ = false;
    QDialog::done(result);
    // Nothing runs any more; a window shown again starts afresh.
    closing_ = false;
    startButton_->setEnabled(true);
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

}  // namespace qxv
