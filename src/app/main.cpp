// qx-vantorix: the wizard, then the upgrade window. The program reads one option only, the
// desktop entry's: work in the user's log folder.

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "artwork.h"
#include "core/app_info.h"
#include "gui_message_box.h"
#include "log_folder.h"
#include "ui/window/dialog_units.h"

int main(int argc, char** argv) {
    // Started from the desktop's menu: the run log goes to the user's log folder, not the
    // home folder. When the folder cannot be made, the log stays where the program was
    // started; the window names it either way.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], qxv::kUserLogFolderOption) == 0) {
            qxv::EnterFolder(
                qxv::UserLogFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
        }
    }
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
