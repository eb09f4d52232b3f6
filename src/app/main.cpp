// qx-vantorix: the wizard, then the upgrade window; or, with a package and targets on the
// command line, the window on them (see session/gui_command_line.h). It also reads --lang
// zh|en, the language it speaks, and the desktop entry's: work in the user's log folder.
// --help and --version are answered on standard output before anything else: no display
// is needed, no window opens and no run log is written.

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "artwork.h"
#include "core/app_info.h"
#include "core/message_box.h"
#include "core/version.h"
#include "gui_message_box.h"
#include "log_folder.h"
#include "session/gui_command_line.h"
#include "session/gui_language.h"
#include "ui/window/dialog_units.h"

int main(int argc, char** argv) {
    const std::vector<std::string> given(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (qxv::GuiInfoRequested(given)) {
        case qxv::GuiInfoRequest::kHelp:
            std::fputs(qxv::GuiHelpText(true).c_str(), stdout);
            return 0;
        case qxv::GuiInfoRequest::kVersion:
            std::fputs(qxv::GuiVersionText(QXV_VERSION).c_str(), stdout);
            return 0;
        case qxv::GuiInfoRequest::kNone:
            break;
    }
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
    QApplication::setFont(qxv::qt::DialogFont());

    // --lang, else QXV_LANG, else the desktop's locale; Chinese when none of them says.
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments()) {
        arguments.push_back(argument.toStdString());
    }
    const qxv::Language language = qxv::SetGuiLanguage(arguments);

    // A Chinese interface is Chinese whatever the desktop's language: Qt's own dialogs
    // (the file dialog) follow it. An English one keeps Qt's own English texts.
    QTranslator qtTexts;
    if (language == qxv::Language::kChinese &&
        qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    qxv::qt::InstallGuiMessageBoxes();

    // A package and targets on the command line: the window on them, without the wizard.
    qxv::GuiCommandLine line;
    std::string problem;
    if (!qxv::ParseGuiCommandLine(arguments, &line, &problem)) {
        qxv::ShowMessageBox(problem);
        return qxv::kGuiExitRefused;
    }
    if (line.upgrade) {
        return qxv::qt::RunCommandLineUpgrade(line);
    }

    qxv::qt::CQX_Vantorix001App theApp;
    theApp.InitInstance();
    return 0;
}
