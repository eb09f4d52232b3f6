// qx-vantorix: the wizard, then the upgrade window. The program reads no command line.

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app.h"
#include "artwork.h"
#include "core/app_info.h"
#include "gui_message_box.h"
#include "ui/window/dialog_units.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(qxv::kAppName));
    QApplication::setApplicationDisplayName(QString::fromUtf8(qxv::kAppName));
    QApplication::setDesktopFileName(QStringLiteral("qx-vantorix"));
    QApplication::setWindowIcon(qxv::AppIcon());
    QApplication::setFont(qxv::DialogFont());

    // The operator's interface is Chinese whatever the desktop's language: Qt's own
    // dialogs (the file dialog) follow it.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    qxv::InstallGuiMessageBoxes();

    qxv::CQX_Vantorix001App theApp;
    theApp.InitInstance();
    return 0;
}
