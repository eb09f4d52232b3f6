// The text progress bar: its messages and their results, the clamping and stepping,
// the marquee, the bands and the painted pixels.

#include <QImage>
#include <QtTest>
#include <cstdint>

#include "ui/window/text_progress_ctrl.h"

using namespace qxv;
using namespace qxv::qt;

namespace {

// One message and the answer it must give. Steps in a list run in order on one control, so a
// result often depends on the steps before it.
struct Step {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
    intptr_t result;
};

// Widens through intptr_t so the sign is kept: W(-5) has all its upper bits set on a 64-bit build.
// A direct cast from a 32-bit unsigned value would arrive as a large positive number.
uintptr_t W(int32_t v) {
    return static_cast<uintptr_t>(static_cast<intptr_t>(v));
}
// Packs the low end into bits 0 to 15 and the high end into bits 16 to 31, so Range16(0, 100) is
// 0x640000. The low value is not masked, so callers must keep it below 0x10000 or it would spill
// into the high half.
intptr_t Range16(uint32_t low, uint32_t high) {
    return static_cast<intptr_t>(low | (high << 16));
}

// The four colours are told apart by channel. Blue is full over the bar and zero elsewhere, while
// red is set only by text on either side, so one pixel shows both where it lies and whether text
// covers it.
constexpr QRgb kBar = qRgb(0, 0, 255);          // blue
constexpr QRgb kBarText = qRgb(255, 255, 255);  // white: over the bar
constexpr QRgb kBack = qRgb(0, 0, 0);           // black
constexpr QRgb kText = qRgb(255, 0, 0);         // red: over the empty part

// The control's messages carry colours with red in the lowest byte, the reverse of QRgb, so kBar
// goes out as 0xFF0000.
uint32_t Ref(QRgb c) {
    return ColorToRef(QColor(c));
}

// A control with even inner width 200 and known colours; pixels over the bar then always
// have full blue (blends of blue and white) and pixels elsewhere none (blends of black
// and red).
struct Fixture {
    CTextProgressCtrl ctrl;
    // A two pixel border on each side leaves 200 x 20 inside the default 204 x 24. The tests that
    // read the image send kPbmSetPos before their first look, because a colour message alone need
    // not show its own colour yet.
    explicit Fixture(QSize size = QSize(204, 24)) {
        ctrl.resize(size);
        ctrl.Message(kPbmSetBarColor, 0, Ref(kBar));
        ctrl.Message(kPbmSetBkColor, 0, Ref(kBack));
        ctrl.Message(TPC_SETTEXTCOLOUR, 0, Ref(kText));
        ctrl.Message(TPC_SETBARTEXTCOLOUR, 0, Ref(kBarText));
    }
    // Converting to RGB32 gives each grab the same format with opaque pixels, so images can be
    // compared whole and pixels directly with the qRgb constants.
    QImage Shown() { return ctrl.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace

// Lets a QVariant hold the step list, which addColumn and QFETCH rely on. The macro has to stand
// outside any namespace, so it follows the anonymous one that defines Step.
Q_DECLARE_METATYPE(QList<Step>)

class ProgressCtrlTest : public QObject {
    Q_OBJECT
  private slots:
    // QtTest calls this before each test function and each data row. The direction is static and
    // shared by all controls, so a row that ends at -1 would otherwise make the next marquee start
    // backwards.
    void init() { CTextProgressCtrl::marqueeDirection = 1; }

    void messages_data() {
        QTest::addColumn<QList<Step>>("steps");
        // The range of a new control as kPbmSetRange answers it, 0 in the low half and 100 in the
        // high half.
        const intptr_t def = Range16(0, 100);
        // For kPbmGetRange a wParam of 1 asks for the low end and 0 for the high end.
        QTest::newRow("defaults") << QList<Step>{{kPbmGetPos, 0, 0, 0},
                                                 {kPbmGetRange, 1, 0, 0},
                                                 {kPbmGetRange, 0, 0, 100},
                                                 {kWmEraseBkgnd, 0, 0, 1}};
        QTest::newRow("set range returns the old one packed")
            << QList<Step>{{kPbmSetRange, 0, Range16(0, 500), def},
                           {kPbmGetRange, 0, 0, 500},
                           {kPbmSetRange, 0, Range16(3, 7), Range16(0, 500)},
                           {kPbmGetRange, 1, 0, 3}};
        // Ends above 0x7FFF must come back positive: 0x8000 is 32768 here, not -32768.
        QTest::newRow("set range halves are unsigned")
            << QList<Step>{{kPbmSetRange, 0, Range16(0x8000, 0xFFFF), def},
                           {kPbmGetRange, 1, 0, 0x8000},
                           {kPbmGetRange, 0, 0, 0xFFFF}};
        // The getters give the full 32-bit ends, but the answer to a set message has only 16 bits
        // for each. So -5 comes back as 0xFFFB and 100000 as 34464.
        QTest::newRow("set range 32 keeps signed ends, answers the low halves")
            << QList<Step>{{kPbmSetRange32, W(-5), 100000, def},
                           {kPbmGetRange, 1, 0, -5},
                           {kPbmGetRange, 0, 0, 100000},
                           {kPbmSetRange32, 0, 10, Range16(0xFFFB, 100000 & 0xFFFF)}};
        QTest::newRow("set pos returns the old one and clamps")
            << QList<Step>{{kPbmSetPos, 40, 0, 0},
                           {kPbmSetPos, 150, 0, 40},
                           {kPbmGetPos, 0, 0, 100},
                           {kPbmSetPos, W(-3), 0, 100},
                           {kPbmGetPos, 0, 0, 0}};
        // The position stays at 80 although the range now ends at 50. Clamping happens when a
        // position is set, not when the range changes.
        QTest::newRow("a range change does not clamp the position") << QList<Step>{
            {kPbmSetPos, 80, 0, 0}, {kPbmSetRange, 0, Range16(0, 50), def}, {kPbmGetPos, 0, 0, 80}};
        QTest::newRow("delta pos") << QList<Step>{{kPbmSetPos, 30, 0, 0},
                                                  {kPbmDeltaPos, 15, 0, 30},
                                                  {kPbmGetPos, 0, 0, 45},
                                                  {kPbmDeltaPos, W(-50), 0, 45},
                                                  {kPbmGetPos, 0, 0, 0}};
        // A step past the end carries the excess over from the start: 95 + 10 is 105, which is 5
        // beyond 100, so the position becomes 5.
        QTest::newRow("step it wraps from 95 by 10 to 5")
            << QList<Step>{{kPbmSetPos, 95, 0, 0}, {kPbmStepIt, 0, 0, 95}, {kPbmGetPos, 0, 0, 5}};
        // Setting the step answers the old one, 10 by default. From 97 a step of 7 gives 104,
        // which wraps to 4.
        QTest::newRow("set step, step it within and past the end")
            << QList<Step>{{kPbmSetStep, 7, 0, 10}, {kPbmSetPos, 90, 0, 0}, {kPbmStepIt, 0, 0, 90},
                           {kPbmGetPos, 0, 0, 97},  {kPbmStepIt, 0, 0, 97}, {kPbmGetPos, 0, 0, 4}};
        // Wrapping works the same way downwards: 5 - 10 is -5, and 5 below the start becomes 95.
        QTest::newRow("a negative step wraps at the low end")
            << QList<Step>{{kPbmSetStep, W(-10), 0, 10},
                           {kPbmSetPos, 5, 0, 0},
                           {kPbmStepIt, 0, 0, 5},
                           {kPbmGetPos, 0, 0, 95}};
        // Each setter answers what was stored, so the first call gives kClrDefault and not the
        // palette colour in use. Storing kClrDefault again is allowed and answers the colour it
        // replaces.
        QTest::newRow("stored colours answer the previous stored value")
            << QList<Step>{{kPbmSetBarColor, 0, 0x123456, kClrDefault},
                           {kPbmSetBarColor, 0, 0x654321, 0x123456},
                           {kPbmGetBarColor, 0, 0, 0x654321},
                           {kPbmSetBkColor, 0, 0x010203, kClrDefault},
                           {kPbmGetBkColor, 0, 0, 0x010203},
                           {TPC_SETTEXTCOLOUR, 0, 0x0000FF, kClrDefault},
                           {TPC_GETTEXTCOLOUR, 0, 0, 0x0000FF},
                           {TPC_SETBARTEXTCOLOUR, 0, 0x00FF00, kClrDefault},
                           {TPC_SETBARTEXTCOLOUR, 0, kClrDefault, 0x00FF00}};
        // The first two messages answer the old value, so the defaults show as 1 and 1. The
        // marquee block is different and answers the value just set.
        QTest::newRow("show percent, alignment, marquee block")
            << QList<Step>{{TPC_SHOWPERCENT, 0, 0, 1},       {TPC_SHOWPERCENT, 1, 0, 0},
                           {TPC_SETALIGNMENT, 2, 0, 1},      {TPC_SETALIGNMENT, 0, 0, 2},
                           {TPC_SETMARQUEEBLOCK, 30, 0, 30}, {TPC_SETMARQUEEBLOCK, 25, 0, 25}};
        // With the marquee on, the ceiling is the end plus the block's share of the range: 100 +
        // 20% of 100 = 120. Turning it off leaves the position at 120 until the next set, which
        // answers 120 and clamps to 100. The long period keeps the timer from moving the position
        // between steps.
        QTest::newRow("marquee on answers its flag and lets the position pass the end")
            << QList<Step>{{kPbmSetMarquee, 1, 1000, 1}, {kPbmSetPos, 200, 0, 0},
                           {kPbmGetPos, 0, 0, 120},      {kPbmSetMarquee, 0, 0, 0},
                           {kPbmSetPos, 200, 0, 120},    {kPbmGetPos, 0, 0, 100}};
        // The block is a percentage of the range, not a fixed count: 50 + 30% of 50 = 65.
        QTest::newRow("marquee ceiling follows block and range")
            << QList<Step>{{kPbmSetRange, 0, Range16(0, 50), def},
                           {TPC_SETMARQUEEBLOCK, 30, 0, 30},
                           {kPbmSetMarquee, 1, 1000, 1},
                           {kPbmSetPos, 99, 0, 0},
                           {kPbmGetPos, 0, 0, 65}};
    }

    // Each row gets a fresh control, so rows cannot affect each other. The first wrong answer ends
    // the row, and its text names the step, since later answers would build on a wrong state.
    void messages() {
        QFETCH(QList<Step>, steps);
        CTextProgressCtrl ctrl;
        ctrl.resize(104, 20);
        for (int i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            const intptr_t got = ctrl.Message(s.message, s.wParam, s.lParam);
            QVERIFY2(got == s.result, qPrintable(QString("step %1 (message %2): got %3, want %4")
                                                     .arg(i)
                                                     .arg(s.message)
                                                     .arg(got)
                                                     .arg(s.result)));
        }
    }

    void defaultColoursComeFromThePalette_data() {
        QTest::addColumn<unsigned>("getter");
        QTest::addColumn<int>("role");
        QTest::newRow("bar") << kPbmGetBarColor << int(QPalette::Highlight);
        QTest::newRow("back") << kPbmGetBkColor << int(QPalette::Button);
        QTest::newRow("text") << TPC_GETTEXTCOLOUR << int(QPalette::WindowText);
        QTest::newRow("bar text") << TPC_GETBARTEXTCOLOUR << int(QPalette::Base);
    }

    // Nothing is stored in this control, so each getter must fall back to the palette. One role is
    // changed per row, which ties each getter to its own role.
    void defaultColoursComeFromThePalette() {
        QFETCH(unsigned, getter);
        QFETCH(int, role);
        CTextProgressCtrl ctrl;
        QPalette pal = ctrl.palette();
        pal.setColor(QPalette::Active, QPalette::ColorRole(role), QColor(0x12, 0x34, 0x56));
        ctrl.setPalette(pal);
        // Red 0x12 lands in the lowest byte and blue 0x56 in the third, so the bytes read
        // backwards from the QColor.
        QCOMPARE(ctrl.Message(getter), intptr_t(0x563412));
    }

    void getRangeFillsTheRecord() {
        CTextProgressCtrl ctrl;
        ctrl.Message(kPbmSetRange32, W(-7), 70);
        ProgressRange range{0, 0};
        // With a record in lParam both ends are written to it, and the return value still follows
        // wParam, here 0 for the high end.
        QCOMPARE(ctrl.Message(kPbmGetRange, 0, reinterpret_cast<intptr_t>(&range)), intptr_t(70));
        QCOMPARE(range.iLow, -7);
        QCOMPARE(range.iHigh, 70);
    }

    void marqueeStepsBounce_data() {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("direction");
        // Range 0 to 10, block 20: the ceiling is 12.
        QTest::newRow("moves one per tick") << 5 << 5 << 1;
        QTest::newRow("reaches the ceiling") << 12 << 12 << 1;
        // The 13th tick finds the block at 12, flips the direction and moves in the same tick, so
        // it shows 11 and does not rest at the ceiling.
        QTest::newRow("turns at the ceiling") << 13 << 11 << -1;
        // Twelve ticks up and twelve down. The direction is still -1, because it turns on the tick
        // after the start is reached.
        QTest::newRow("comes back to the start") << 24 << 0 << -1;
        QTest::newRow("turns again at the start") << 25 << 1 << 1;
    }

    void marqueeStepsBounce() {
        QFETCH(int, ticks);
        QFETCH(int, position);
        QFETCH(int, direction);
        CTextProgressCtrl ctrl;
        ctrl.resize(54, 14);
        ctrl.Message(kPbmSetRange, 0, Range16(0, 10));
        // The period is far longer than the test, so only the timer messages sent by hand below
        // move the block.
        ctrl.Message(kPbmSetMarquee, 1, 100000);
        QVERIFY(ctrl.Style() & kPbsMarquee);
        for (int i = 0; i < ticks; ++i) {
            ctrl.Message(kWmTimer, 1, 0);
            // If this id counted too, 5 rounds would end at 10 instead of 5.
            ctrl.Message(kWmTimer, 2, 0);  // not the marquee's timer
        }
        QCOMPARE(ctrl.Message(kPbmGetPos), intptr_t(position));
        QCOMPARE(CTextProgressCtrl::marqueeDirection, direction);
        ctrl.Message(kPbmSetMarquee, 0, 0);
        QVERIFY(!(ctrl.Style() & kPbsMarquee));
        // Turning the marquee off does not bring the percentage back. The answer is the old state,
        // and this call itself switches it on again.
        QCOMPARE(ctrl.Message(TPC_SHOWPERCENT, 1), intptr_t(0));  // marquee hid the percentage
    }

    void marqueeTimerDrivesTheBlock() {
        CTextProgressCtrl ctrl;
        ctrl.resize(54, 14);
        ctrl.Message(kPbmSetMarquee, 1, 0);  // the shortest period
        // Runs the event loop until real timer ticks have moved the block, so no exact timing is
        // assumed.
        QTRY_VERIFY(ctrl.Message(kPbmGetPos) >= 3);
        ctrl.Message(kPbmSetMarquee, 0, 0);
    }

    void bands_data() {
        QTest::addColumn<double>("f");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("marquee");
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QRect>("filled");
        QTest::addColumn<QRect>("after");
        // Inside: x 2..201 (200 wide), y 2..21 (20 high); vertical: 20 wide, 200 high.
        QTest::newRow("half") << 0.5 << false << false << QRect() << QRect(2, 2, 100, 20)
                              << QRect(102, 2, 100, 20);
        // 200 / 3 is 66.67 and is cut to 66. The after band starts right behind at 68 and takes
        // the other 134 columns, so no gap is left.
        QTest::newRow("a third truncates")
            << 1.0 / 3 << false << false << QRect() << QRect(2, 2, 66, 20) << QRect(68, 2, 134, 20);
        QTest::newRow("empty") << 0.0 << false << false << QRect() << QRect(2, 2, 0, 20)
                               << QRect(2, 2, 200, 20);
        QTest::newRow("full leaves an empty after band")
            << 1.0 << false << false << QRect() << QRect(2, 2, 200, 20) << QRect(202, 2, 0, 20);
        QTest::newRow("beyond the range stays inside")
            << 1.5 << false << false << QRect() << QRect(2, 2, 200, 20) << QRect(202, 2, 0, 20);
        // The block is 20% of 200, or 40 wide, and its leading edge is at f: 100 columns in, so it
        // covers 62 to 101.
        QTest::newRow("marquee in the middle") << 0.5 << false << true << QRect(2, 2, 60, 20)
                                               << QRect(62, 2, 40, 20) << QRect(102, 2, 100, 20);
        // The leading edge is 20 columns in and the tail would lie 20 before the start, so half
        // the block is cut off and there is no before band.
        QTest::newRow("marquee entering")
            << 0.1 << false << true << QRect() << QRect(2, 2, 20, 20) << QRect(22, 2, 180, 20);
        // The leading edge would be at 220 and the tail is at 180, so only the last 20 columns of
        // the block remain inside.
        QTest::newRow("marquee leaving")
            << 1.1 << false << true << QRect(2, 2, 180, 20) << QRect(182, 2, 20, 20) << QRect();
        QTest::newRow("vertical half fills from the bottom")
            << 0.5 << true << false << QRect() << QRect(2, 102, 20, 100) << QRect(2, 2, 20, 100);
        // Distances count from the bottom, so the before band lies below the block and the after
        // band above it.
        QTest::newRow("vertical marquee in the middle")
            << 0.5 << true << true << QRect(2, 142, 20, 60) << QRect(2, 102, 20, 40)
            << QRect(2, 2, 20, 100);
        QTest::newRow("vertical marquee leaving at the top")
            << 1.1 << true << true << QRect(2, 22, 20, 180) << QRect(2, 2, 20, 20) << QRect();
    }

    void bands() {
        QFETCH(double, f);
        QFETCH(bool, vertical);
        QFETCH(bool, marquee);
        QFETCH(QRect, before);
        QFETCH(QRect, filled);
        QFETCH(QRect, after);
        const QRect inside = vertical ? QRect(2, 2, 20, 200) : QRect(2, 2, 200, 20);
        const ProgressBands b = ComputeProgressBands(inside, f, vertical, marquee, 20);
        // For an empty before or after band only its emptiness matters, not its coordinates. The
        // filled band is compared exactly even when empty.
        QCOMPARE(b.before.isEmpty(), before.isEmpty());
        if (!before.isEmpty()) {
            QCOMPARE(b.before, before);
        }
        QCOMPARE(b.filled, filled);
        QCOMPARE(b.after.isEmpty(), after.isEmpty());
        if (!after.isEmpty()) {
            QCOMPARE(b.after, after);
        }
    }

    void textOrigin_data() {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QPoint>("origin");
        // Inside (2,2) 200 x 21; text 31 wide, 14 high.
        QTest::newRow("start") << false << 0 << QPoint(4, 5);
        // 200 - 31 leaves 169 free, and integer division gives 84, so the text starts at 86.
        // Across, (21 - 14) / 2 is 3, which puts it at 5.
        QTest::newRow("centre") << false << 1 << QPoint(2 + 169 / 2, 5);
        QTest::newRow("other values centre") << false << 7 << QPoint(86, 5);
        QTest::newRow("end") << false << 2 << QPoint(202 - 31 - 3, 5);
        // Vertical: inside (2,2) 21 x 200, the text runs upwards.
        QTest::newRow("vertical start") << true << 0 << QPoint(5, 199);
        // Turned text starts at its lower end, so the text's length of 31 is added to the centred
        // top: 2 + 84 + 31 = 117.
        QTest::newRow("vertical centre") << true << 1 << QPoint(5, 2 + 169 / 2 + 31);
        QTest::newRow("vertical end") << true << 2 << QPoint(5, 2 + 31 + 2);
    }

    void textOrigin() {
        QFETCH(bool, vertical);
        QFETCH(int, alignment);
        QFETCH(QPoint, origin);
        const QRect inside = vertical ? QRect(2, 2, 21, 200) : QRect(2, 2, 200, 21);
        QCOMPARE(ProgressTextOrigin(inside, 31, 14, vertical, alignment), origin);
    }

    void percentRoundsHalfUp_data() {
        QTest::addColumn<double>("f");
        QTest::addColumn<int>("percent");
        QTest::newRow("two thirds") << 2.0 / 3 << 67;
        QTest::newRow("one third") << 1.0 / 3 << 33;
        // 0.125 is exact in binary, so this is a true tie at 12.5 and really tests the rounding.
        QTest::newRow("half a per cent goes up") << 0.125 << 13;
        QTest::newRow("just below a full bar") << 0.999 << 100;
        QTest::newRow("just below 99.5 per cent") << 0.994 << 99;
        QTest::newRow("full") << 1.0 << 100;
        QTest::newRow("empty") << 0.0 << 0;
    }

    void percentRoundsHalfUp() {
        QFETCH(double, f);
        QFETCH(int, percent);
        QCOMPARE(ProgressPercent(f), percent);
    }

    // Over the bar every pixel is the bar colour or its text colour (or a blend of the
    // two, all with full blue); elsewhere the empty colour or its text colour (no blue).
    void paintedPixelsSplitAtTheBarEdge_data() {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("edge");  // first inside column that is not bar
        QTest::newRow("empty") << 0 << 2;
        QTest::newRow("half of an even width") << 50 << 102;
        QTest::newRow("full") << 100 << 202;
        // The set message clamps 500 to 100 before painting, so the edge is the same as for a full
        // bar.
        QTest::newRow("beyond the end shows full") << 500 << 202;
        QTest::newRow("below the start shows empty") << -20 << 2;
    }

    void paintedPixelsSplitAtTheBarEdge() {
        QFETCH(int, pos);
        QFETCH(int, edge);
        Fixture fx;
        fx.ctrl.Message(kPbmSetPos, W(pos), 0);
        const QImage img = fx.Shown();
        // The loops below use control coordinates as image pixels, which holds only if the grab is
        // not scaled.
        QCOMPARE(img.size(), QSize(204, 24));
        int textLeft = 0;
        int textRight = 0;
        for (int y = 2; y < 22; ++y) {
            for (int x = 2; x < 202; ++x) {
                const QRgb c = img.pixel(x, y);
                if (x < edge) {
                    QVERIFY2(qBlue(c) == 255, qPrintable(QString("(%1,%2)").arg(x).arg(y)));
                    // The bar has no red and its text is white, so strong red over the bar can
                    // only be text. The same test works on the empty side, black with red text.
                    textLeft += qRed(c) > 128;
                } else {
                    QVERIFY2(qBlue(c) == 0 && qGreen(c) == 0,
                             qPrintable(QString("(%1,%2)").arg(x).arg(y)));
                    textRight += qRed(c) > 128;
                }
            }
        }
        // The percentage is there, and where it straddles the edge it shows on both sides.
        QVERIFY(textLeft + textRight > 20);
        // The text is centred by default, so at half the bar's edge runs through it and both text
        // colours must appear.
        if (edge == 102) {
            QVERIFY(textLeft > 10);
            QVERIFY(textRight > 10);
        }
        // The border is not painted over.
        QCOMPARE(img.pixel(0, 12), fx.ctrl.palette().color(QPalette::Dark).rgb());
        QCOMPARE(img.pixel(203, 12), fx.ctrl.palette().color(QPalette::Dark).rgb());
    }

    void withoutTextOnlyTheBarIsDrawn() {
        Fixture fx;
        fx.ctrl.Message(TPC_SHOWPERCENT, 0);
        fx.ctrl.Message(kPbmSetPos, 50);
        const QImage img = fx.Shown();
        for (int y = 2; y < 22; ++y) {
            for (int x = 2; x < 202; ++x) {
                // With no text there are no blended pixels, so each one can be compared exactly.
                QCOMPARE(img.pixel(x, y), x < 102 ? kBar : kBack);
            }
        }
    }

    void verticalFillsFromTheBottom() {
        Fixture fx(QSize(24, 204));
        fx.ctrl.SetStyle(fx.ctrl.Style() | kPbsVertical);
        fx.ctrl.Message(TPC_SHOWPERCENT, 0);
        fx.ctrl.Message(kPbmSetPos, 25);
        const QImage img = fx.Shown();
        QCOMPARE(img.pixel(12, 151), kBack);
        // A quarter of 200 is 50 rows, counted from the bottom: rows 152 to 201 are bar and 151 is
        // the first empty one.
        QCOMPARE(img.pixel(12, 152), kBar);
        QCOMPARE(img.pixel(12, 201), kBar);
        QCOMPARE(img.pixel(12, 2), kBack);
    }

    void verticalTextIsDrawnTurned() {
        Fixture fx(QSize(24, 204));
        fx.ctrl.SetStyle(fx.ctrl.Style() | kPbsVertical);
        fx.ctrl.Message(kPbmSetPos, 50);
        const QImage img = fx.Shown();
        // Text pixels lie inside a column no wider than the font's height, and are taller
        // than they are wide.
        int top = 204, bottom = -1, left = 24, right = -1;
        for (int y = 2; y < 202; ++y) {
            for (int x = 2; x < 22; ++x) {
                if (qRed(img.pixel(x, y)) > 128) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
            }
        }
        QVERIFY(bottom > top);
        QVERIFY(bottom - top > right - left);
        QVERIFY(top < 102 && bottom >= 102);  // straddles the bar's edge
    }

    void emptyRangeKeepsTheLastImage() {
        Fixture fx;
        fx.ctrl.Message(kPbmSetPos, 30);
        const QImage before = fx.Shown();
        // A range from 5 to 5 has no length to divide by, so the control keeps its picture. The
        // position and colour messages after it would otherwise change it.
        fx.ctrl.Message(kPbmSetRange32, 5, 5);
        fx.ctrl.Message(kPbmSetPos, 5);
        fx.ctrl.Message(kPbmSetBarColor, 0, 0x00FF00);
        QCOMPARE(fx.Shown(), before);
        fx.ctrl.resize(300, 30);  // even a resize paints nothing new
        // Reads the control's own image, because a grab would now be 300 x 30 and could not equal
        // the earlier one.
        QCOMPARE(fx.ctrl.Surface().convertToFormat(QImage::Format_RGB32), before);
    }

    void barColourShowsFromTheNextRepaint() {
        Fixture fx;
        fx.ctrl.Message(kPbmSetPos, 100);
        const QRgb red = qRgb(255, 0, 0);
        fx.ctrl.Message(kPbmSetBarColor, 0, Ref(red));
        // The pixel at (5, 3) lies in the corner, away from the centred text, and is covered by
        // the full bar.
        QCOMPARE(fx.Shown().pixel(5, 3), kBar);  // one message: the old colour stays
        fx.ctrl.Message(kPbmSetBarColor, 0, Ref(red));
        QCOMPARE(fx.Shown().pixel(5, 3), red);  // the second repaints with the first's colour

        const QRgb green = qRgb(0, 255, 0);
        fx.ctrl.Message(kPbmSetBarColor, 0, Ref(green));
        // The position is already 100, so this shows that setting the same value still repaints.
        fx.ctrl.Message(kPbmSetPos, 100);  // a position repaints too
        QCOMPARE(fx.Shown().pixel(5, 3), green);
    }

    void rangeMessageDoesNotRepaint() {
        Fixture fx;
        fx.ctrl.Message(kPbmSetPos, 50);
        const QImage half = fx.Shown();
        fx.ctrl.Message(kPbmSetRange, 0, Range16(0, 200));
        QCOMPARE(fx.Shown(), half);
        // Only now does the new range count: 50 of 200 is a quarter, 50 columns, so the bar ends
        // at column 51.
        fx.ctrl.Message(kPbmSetPos, 50);
        QCOMPARE(fx.Shown().pixel(51, 3), kBar);
        QCOMPARE(fx.Shown().pixel(52, 3), kBack);
    }
};

// Supplies main with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ProgressCtrlTest)
#include "progress_ctrl_test.moc"
