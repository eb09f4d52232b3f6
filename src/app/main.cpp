// qx-vantorix: the wizard, then the upgrade window. The only argument it reads is
// --lang zh|en, the language it speaks.

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <string>
#include <vector>

#include "app.h"
#include "artwork.h"
#include "core/app_info.h"
#include "gui_message_box.h"
#include "session/gui_language.h"
#include "ui/window/dialog_units.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(qxv::kAppName));
    QApplication::setApplicationDisplayName(QString::fromUtf8(qxv::kAppName));
    QApplication::setDesktopFileName(QStringLiteral("qx-vantorix"));
    QApplication::setWindowIcon(qxv::AppIcon());
    QApplication::setFont(qxv::DialogFont());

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
    qxv::InstallGuiMessageBoxes();

    qxv::CQX_Vantorix001App theApp;
    theApp.InitInstance();
    return 0;
}
