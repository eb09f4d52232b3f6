/*
 * Shows the core's message boxes as modal Qt dialogs. The installed handler also serves worker
 * threads: on the GUI thread it shows the box itself, otherwise it sends the request there and
 * waits, so the caller goes on only after the box is closed.
 */
#include "gui_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "core/app_info.h"
#include "core/message_box.h"
#include "core/text_catalogue.h"

namespace qxv::qt {

namespace {

// The owner is only a pointer to the core; it is used as a parent only when it is one
// of this program's live widgets.
QWidget* OwnerWidget(const void* owner) {
    if (owner == nullptr) {
        return nullptr;
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        // Compares addresses only, so an owner that no longer exists is not dereferenced.
        if (static_cast<const void*>(widget) == owner) {
            return widget;
        }
    }
    return nullptr;
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

void ShowOnGuiThread(const MessageBoxRequest& request) {
    QWidget* parent = OwnerWidget(request.owner);
    const QString caption =
        QString::fromStdString(request.caption.empty() ? kAppName : request.caption);
    QMessageBox box(ToQtIcon(request.icon), caption, QString::fromStdString(request.text),
                    QMessageBox::NoButton, parent);
    box.addButton(QString::fromUtf8(DisplayText(TextId::kOk)), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

void InstallGuiMessageBoxes() {
    SetMessageBoxHandler([](const MessageBoxRequest& request) {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application there is no GUI thread to show a box on, so the message is
        // dropped.
        if (app == nullptr) {
            return;
        }
        // A blocking queued call from the GUI thread to itself would deadlock, so there the box is
        // shown directly.
        if (QThread::currentThread() == app->thread()) {
            ShowOnGuiThread(request);
        } else {
            QMetaObject::invokeMethod(
                app, [request] { ShowOnGuiThread(request); }, Qt::BlockingQueuedConnection);
        }
    });
}

}  // namespace qxv::qt
