/*
 * Builds a fixed-size box laid out in dialog units: the font is set first, the units are measured
 * from it, and the controls are then positioned by them. Two labels take their text from the
 * dialog's table by control id, while the run log line comes from the caller.
 */
#include "ui/window/about_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "artwork.h"
#include "session/control_ids.h"
#include "session/window_view.h"
#include "ui/window/control_text.h"
#include "ui/window/dialog_units.h"

namespace qxv::qt {

CAboutDlg::CAboutDlg(QWidget* parent, const std::string& runLogText) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(AboutCaption()));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Must come before ForFont(font()), or the box would be measured for a font it does not use.
    // With a character 6 pixels wide and 16 high, the 221 by 89 units below become 331 by 178
    // pixels.
    setFont(DialogFont());
    const DialogUnits du = DialogUnits::ForFont(font());
    setFixedSize(du.Size(221, 89));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(AppIcon().pixmap(32, 32));
    // Only the position follows the font; the icon keeps its 32 by 32 pixels.
    icon->setGeometry(QRect(du.X(14), du.Y(14), 32, 32));

    auto addText = [&](const QString& text, QRect at) {
        auto* label = new QLabel(text, this);
        label->setGeometry(at);
        return label;
    };
    addText(QStringLiteral("QX_Vantorix_4.0.8 For Quellis RVK"), du.Rect(42, 14, 170, 8));
    WithControlText(addText(QString(), du.Rect(41, 28, 165, 8)), QXV_IDD_ABOUTBOX,
                    QXV_IDC_ABOUT_TOOL);
    WithControlText(addText(QString(), du.Rect(41, 43, 80, 8)), QXV_IDD_ABOUTBOX,
                    QXV_IDC_ABOUT_VERSION);

    // The run log's path, left of OK: read-only text that wraps anywhere (a path has no
    // spaces) and can be selected and copied.
    runLog_ = new QPlainTextEdit(QString::fromStdString(runLogText), this);
    runLog_->setObjectName(QStringLiteral("runLogText"));
    runLog_->setReadOnly(true);
    runLog_->setFrameShape(QFrame::NoFrame);
    runLog_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    runLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    runLog_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    runLog_->document()->setDocumentMargin(0);
    runLog_->setBackgroundRole(QPalette::Window);
    // The viewport paints no background of its own, so the dialog shows through and the text looks
    // like a label.
    runLog_->viewport()->setAutoFillBackground(false);
    // Ends at unit 160 (14 + 146), four units before OK at 164.
    runLog_->setGeometry(du.Rect(14, 56, 146, 26));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(du.Rect(164, 68, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qxv::qt
