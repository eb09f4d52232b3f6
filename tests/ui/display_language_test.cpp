// The GUI in either display language: every control listed in the dialogs' text tables
// shows its catalogue text, whole, in its place; in English nothing Chinese is left on
// screen, the wizard's refusals and their box included, and a failed run reads in
// English. Pictures of the English GUI land in the build tree's screenshots.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "core/message_box.h"
#include "core/sleeper.h"
#include "core/text_catalogue.h"
#include "gui_message_box.h"
#include "package/package_builder.h"
#include "session/control_ids.h"
#include "session/dialog_texts.h"
#include "sim/master_board.h"
#include "ui/window/about_dialog.h"
#include "ui/window/control_text.h"
#include "ui/window/upgrade_dialog.h"
#include "ui/wizard/ip_address_edit.h"
#include "wizard_fixture.h"

using namespace qxv;
using namespace qxv::qt;
using namespace qxv::test;

// Lets Language be used as a test data column and fetched with QFETCH. The macro specialises a Qt
// template, so it has to stand outside every namespace.
Q_DECLARE_METATYPE(qxv::Language)

namespace {

// Pauses return at once, while the limits for waiting on an answer stay as given. Shortening those
// too could turn a slow answer from the simulated board into a timeout.
class NoPauseSleeper final : public Sleeper {
  public:
    void SleepMs(int) override {}
    int WaitLimitMs(int ms) override { return ms; }
};

// Sets the display language for a test's duration; Chinese again afterwards.
class LanguageScope {
  public:
    explicit LanguageScope(Language language) { SetDisplayLanguage(language); }
    ~LanguageScope() { SetDisplayLanguage(Language::kChinese); }
};

// The page of the wizard built from a template.
int PageOfTemplate(int dialog) {
    switch (dialog) {
        case QXV_IDD_WELCOME:
            return kPageWelcome;
        case QXV_IDD_PACKAGE:
            return kPagePackage;
        case QXV_IDD_LINK_TYPE:
            return kPageLinkType;
        case QXV_IDD_NETWORK:
            return kPageNetwork;
        case QXV_IDD_SERIAL:
            return kPageSerial;
        case QXV_IDD_SUMMARY:
            return kPageSummary;
        default:
            // Marks a template that is not a wizard page; the caller tests for it before asking
            // the sheet for a page.
            return -1;
    }
}

// The room a control gives its text, as its style lays the text out.
QRect TextRoom(QWidget* control) {
    // The option carries the control's size, state and font, which the style needs to place the
    // contents. The result leaves out parts the text cannot use, such as the indicator of a check
    // box, so it is narrower than the control itself.
    QStyleOptionButton option;
    option.initFrom(control);
    if (qobject_cast<QCheckBox*>(control) != nullptr) {
        return control->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, control);
    }
    if (qobject_cast<QRadioButton*>(control) != nullptr) {
        return control->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, control);
    }
    if (qobject_cast<QPushButton*>(control) != nullptr) {
        return control->style()->subElementRect(QStyle::SE_PushButtonContents, &option, control);
    }
    return control->contentsRect();
}

// Why text does not fit control; empty when it does. A label that wraps must fit its
// height, every other control its width on one line.
QString WhyNotFitting(QWidget* control, const QString& text) {
    const QFontMetrics metrics(control->font());
    const QRect room = TextRoom(control);
    const auto* label = qobject_cast<QLabel*>(control);
    if (label != nullptr && label->wordWrap()) {
        // The height of 100000 is in effect no limit, so the rectangle that comes back tells how
        // high the wrapped text really is. The width is compared too, because wrapping at words
        // cannot shorten a single word that is wider than the room.
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                                  Qt::TextWordWrap | label->alignment(), text);
        if (needed.height() > room.height() || needed.width() > room.width()) {
            return QStringLiteral("needs %1x%2, has %3x%4")
                .arg(needed.width())
                .arg(needed.height())
                .arg(room.width())
                .arg(room.height());
        }
        return {};
    }
    const int width = metrics.horizontalAdvance(text);
    // The width is held against the room for text but the height against the whole control. A text
    // 80 pixels wide in a room of 75 is reported as needing 80, even if the control as a whole is
    // 100 wide.
    if (width > room.width() || metrics.height() > control->height()) {
        return QStringLiteral("needs %1x%2, has %3x%4")
            .arg(width)
            .arg(metrics.height())
            .arg(room.width())
            .arg(control->height());
    }
    return {};
}

// Covers labels and all kinds of buttons, through their common base class. Any other control gives
// an empty string, so the contents of edit fields have to be read separately.
QString ShownText(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    return {};
}

bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        // The CJK blocks start at U+2E80, and everything from there up counts, including
        // full-width punctuation such as U+FF01. Latin letters with accents and marks such as the
        // ellipsis U+2026 lie below and pass.
        if (c.unicode() >= 0x2E80) {
            return true;
        }
    }
    return false;
}

// Every text a window shows in its controls and titles that is Chinese.
QStringList ChineseTexts(const QWidget& window) {
    QStringList found;
    auto check = [&](const QString& text) {
        if (HasChinese(text)) {
            found << text;
        }
    };
    check(window.windowTitle());
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // Asks whether the child would show if the window did, so pages of the wizard that are not
        // the current one are left out, and the window itself need not be on screen.
        if (!child->isVisibleTo(&window)) {
            continue;
        }
        check(ShownText(child));
        // Text typed or written into edit fields is not covered by ShownText, so both kinds of
        // edit are looked at here.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(child)) {
            check(edit->toPlainText());
        }
        if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            check(edit->text());
        }
    }
    return found;
}

void Screenshot(QWidget& widget, const QString& name) {
    const QString path = QDir(QStringLiteral(QXV_SCREENSHOT_DIR)).filePath(name);
    // In a helper a failed QVERIFY2 marks the test as failed but returns only from the helper, so
    // the caller goes on.
    QVERIFY2(widget.grab().save(path), qPrintable(path));
}

}  // namespace

class DisplayLanguageTest : public QObject {
    Q_OBJECT
    NoPauseSleeper sleeper_;

  private slots:
    void initTestCase() { SetSleeper(&sleeper_); }
    void cleanupTestCase() { SetSleeper(nullptr); }
    void controlTextsComeFromTheCatalogueAndFit_data();
    void controlTextsComeFromTheCatalogueAndFit();
    void englishWizardShowsNoChinese_data();
    void englishWizardShowsNoChinese();
    void englishRefusalsAndTheirBox();
    void englishWindowTellsWhyARunFailed();
};

void DisplayLanguageTest::controlTextsComeFromTheCatalogueAndFit_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<int>("dialog");
    // One row for each pair of language and dialog, with both in the row's name, so a text that is
    // too long is reported for its own dialog and does not hide the others. A dialog added to the
    // tables gets its rows by itself.
    for (const auto& [language, name] :
         {std::pair{Language::kEnglish, "en"}, std::pair{Language::kChinese, "zh"}}) {
        for (const DialogTexts& texts : AllDialogTexts()) {
            QTest::addRow("%s dialog %d", name, texts.dialog) << language << texts.dialog;
        }
    }
}

void DisplayLanguageTest::controlTextsComeFromTheCatalogueAndFit() {
    QFETCH(Language, language);
    QFETCH(int, dialog);
    const LanguageScope scope(language);

    // The faces are built in the language; every page has been shown once, as its
    // texts are set when it is first entered.
    WizardDriver wizard;
    // Goes from the last page down, so the sheet ends on page 0 with every page visited.
    for (int page = kPageCount - 1; page >= 0; --page) {
        wizard.sheet.SetActivePage(page);
    }
    CQX_Vantorix001Dlg window;
    CAboutDlg about;
    // The casts give the branches one common type. An id that belongs to neither a window nor a
    // page ends as nullptr and fails the next check, so a new dialog in the text tables needs a
    // branch here.
    QWidget* face = dialog == QXV_IDD_MAIN        ? static_cast<QWidget*>(&window)
                    : dialog == QXV_IDD_ABOUTBOX  ? static_cast<QWidget*>(&about)
                    : dialog == kIdWizardSheet    ? static_cast<QWidget*>(&wizard.sheet)
                    : PageOfTemplate(dialog) >= 0 ? wizard.sheet.GetPage(PageOfTemplate(dialog))
                                                  : nullptr;
    QVERIFY(face != nullptr);

    for (const ControlText& entry : TextsOfDialog(dialog).controls) {
        QWidget* control = FindControl(face, entry.control);
        QVERIFY2(control != nullptr,
                 qPrintable(QStringLiteral("no control %1").arg(entry.control)));
        const QString expected = QString::fromUtf8(CatalogueText(entry.text, language));
        // The text is compared before its fit is measured, so the measurement is known to be about
        // what the control really shows.
        QCOMPARE(ShownText(control), expected);
        const QString why = WhyNotFitting(control, expected);
        QVERIFY2(
            why.isEmpty(),
            qPrintable(
                QStringLiteral("control %1 \"%2\": %3").arg(entry.control).arg(expected, why)));
    }
}

void DisplayLanguageTest::englishWizardShowsNoChinese_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("steps");
    // Both rows take the same steps; only the family of the package differs, and it alone decides
    // whether the summary names the network or the serial link.
    QTest::newRow("tcp") << "tcp" << 2 << "NPNNN";
    QTest::newRow("com") << "com" << 1 << "NPNNN";
}

void DisplayLanguageTest::englishWizardShowsNoChinese() {
    QFETCH(QString, route);
    QFETCH(int, family);
    QFETCH(QString, steps);
    const LanguageScope scope(Language::kEnglish);
    TempDir dir;
    WizardDriver wizard({"/dev/ttyUSB0", "/dev/ttyS0"});
    wizard.nextFile = WritePackage(dir, "receiver_fw.pkg", family);
    // Indexed by the active page, so the order must follow the page numbers of the wizard.
    static const char* kNames[] = {"welcome", "package", "link-type",
                                   "network", "serial",  "summary"};
    // Handed to Walk, which calls it along the way. A failed check inside returns from the lambda
    // only, so the walk continues and a later page can report its own Chinese texts.
    auto look = [&] {
        const int page = wizard.sheet.GetActiveIndex();
        const QStringList chinese = ChineseTexts(wizard.sheet);
        QVERIFY2(
            chinese.isEmpty(),
            qPrintable(
                QStringLiteral("page %1: %2").arg(page).arg(chinese.join(QStringLiteral(" | ")))));
        // The summary differs by route; the other pages are the same in both.
        const QString name = page == kPageSummary ? QStringLiteral("summary-%1").arg(route)
                                                  : QString::fromLatin1(kNames[page]);
        Screenshot(wizard.sheet, QStringLiteral("wizard-%1-en.png").arg(name));
    };
    wizard.Walk(steps.toStdString(), look);
    QCOMPARE(wizard.sheet.GetActiveIndex(), int(kPageSummary));
    // The edit is found by its object name; renaming it in the page breaks this lookup.
    const QString summary = wizard.sheet.SummaryPage()
                                .findChild<QPlainTextEdit*>(QStringLiteral("summaryEdit"))
                                ->toPlainText();
    QVERIFY2(summary.contains(family == 2 ? QStringLiteral("Link:\tnetwork")
                                          : QStringLiteral("Link:\tserial")),
             qPrintable(summary));
}

void DisplayLanguageTest::englishRefusalsAndTheirBox() {
    const LanguageScope scope(Language::kEnglish);
    TempDir dir;
    {
        // The recorder lives in this block only, so it is gone before the GUI's real boxes are
        // installed below.
        MessageRecorder boxes;
        WizardDriver wizard;
        wizard.nextFile = WriteCorruptPackage(dir, "corrupt.pkg");
        wizard.Steps("NP");
        wizard.nextFile = WritePackage(dir, "master.pkg", 1);
        wizard.Steps("PNTN");
        QCOMPARE(wizard.State(), std::string("2:3"));
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : boxes.boxes) {
            texts.push_back(box.text);
        }
        // The whole list is compared, so the order counts and an extra box fails the test as much
        // as a missing one.
        QCOMPARE(texts, (std::vector<std::string>{
                            "The package's content is damaged!",
                            "KA731 cannot be upgraded over TCP; choose the serial link !"}));
    }

    // The GUI's box answers with an OK in the display language.
    InstallGuiMessageBoxes();
    QString button;
    // Queued before ShowMessageBox, which blocks until the box is answered; the timer then fires
    // inside the box's own event loop. If no message box is active at that moment, button stays
    // empty and the comparison at the end fails.
    QTimer::singleShot(0, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QCOMPARE(box->buttons().size(), 1);
            // Read before the click, since the click closes the box.
            button = box->buttons().constFirst()->text();
            box->buttons().constFirst()->click();
        }
    });
    ShowMessageBox("The package's content is damaged!");
    SetMessageBoxHandler(nullptr);
    QCOMPARE(button, QStringLiteral("OK"));
}

void DisplayLanguageTest::englishWindowTellsWhyARunFailed() {
    const LanguageScope scope(Language::kEnglish);
    QTemporaryDir dir;
    MasterBoardOptions options;
    options.startRepeatMs = 50;
    // This is what makes the run fail: the board refuses module 2, and the package built below
    // carries a module with that number after a first one that is accepted.
    options.nakModule = 2;
    MasterBoard board(options);
    QVERIFY(board.Start());
    ProductInfo product;
    product.productName = "KA842";
    ClassifyProduct(product);
    // The speed is the same as the one the package is built with below.
    product.commBaud = 115200;
    const std::vector<uint8_t> package = BuildMasterPackage(
        "KA842", 115200, std::vector<uint8_t>(3000, 1),
        {{"app", 1, std::vector<uint8_t>(20000, 2)}, {"data", 2, std::vector<uint8_t>(20000, 3)}});
    UpgradeSettings settings;
    settings.packagePath = dir.filePath(QStringLiteral("fw.pkg")).toStdString();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // package is complete on disk before the window opens it.
    std::ofstream(settings.packagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()),
               static_cast<std::streamsize>(package.size()));
    // Only the address is stored. The product is declared before the window and so outlives it,
    // which has to stay that way.
    settings.product = &product;
    settings.linkType = Link::kCom;
    settings.comPort = board.DevicePath();

    CQX_Vantorix001Dlg window;
    window.CopySettings(settings);
    window.show();
    // The click below is a simulated mouse event, so the window is first given time to appear.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.StartButton(), Qt::LeftButton);
    // The button is disabled during a run, so its being enabled again marks the end, whether the
    // run succeeded or failed. The wait gives up after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), 20000);
    const QString info = window.InfoBox()->toPlainText();
    // The verdict must be the last thing in the box, so nothing may be written after it.
    QVERIFY2(info.endsWith(QStringLiteral("Upgrade failed!")), qPrintable(info));
    QVERIFY2(ChineseTexts(window).isEmpty(), qPrintable(ChineseTexts(window).join(QChar('\n'))));
    Screenshot(window, QStringLiteral("main-window-en.png"));
    window.OnExit();
}

QTEST_MAIN(DisplayLanguageTest)
#include "display_language_test.moc"
