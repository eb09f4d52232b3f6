// The text progress bar's geometry: the bands of a paint in each layout and mode, and
// where the text starts, for the inside of a border from (2,2) to (102,22).

#include "session/progress_geometry.h"

#include <gtest/gtest.h>

using namespace qxv;

namespace {

constexpr PixelRect kInside{2, 2, 102, 22};      // 100 wide, 20 high
constexpr PixelRect kTallInside{2, 2, 22, 102};  // 20 wide, 100 high

struct BandCase {
    const char* name;
    PixelRect inside;
    double f;
    bool vertical;
    bool marquee;
    PixelBands expected;
};

}  // namespace

TEST(ProgressGeometry, BandsForEachLayoutAndMode) {
    const BandCase cases[] = {
        {"half", kInside, 0.5, false, false, {{}, {2, 2, 52, 22}, {52, 2, 102, 22}}},
        {"a third truncates",
         kInside,
         1.0 / 3,
         false,
         false,
         {{}, {2, 2, 35, 22}, {35, 2, 102, 22}}},
        {"empty bar keeps an empty band",
         kInside,
         0.0,
         false,
         false,
         {{}, {2, 2, 2, 22}, {2, 2, 102, 22}}},
        {"full bar", kInside, 1.0, false, false, {{}, {2, 2, 102, 22}, {102, 2, 102, 22}}},
        {"marquee block in the middle",
         kInside,
         0.6,
         false,
         true,
         {{2, 2, 42, 22}, {42, 2, 62, 22}, {62, 2, 102, 22}}},
        {"marquee block entering",
         kInside,
         0.1,
         false,
         true,
         {{}, {2, 2, 12, 22}, {12, 2, 102, 22}}},
        {"marquee block leaving",
         kInside,
         1.1,
         false,
         true,
         {{2, 2, 92, 22}, {92, 2, 102, 22}, {}}},
        {"vertical fills from the bottom",
         kTallInside,
         0.25,
         true,
         false,
         {{}, {2, 77, 22, 102}, {2, 2, 22, 77}}},
        {"vertical marquee",
         kTallInside,
         0.5,
         true,
         true,
         {{2, 72, 22, 102}, {2, 52, 22, 72}, {2, 2, 22, 52}}},
    };
    for (const BandCase& c : cases) {
        const PixelBands bands = ComputePixelBands(c.inside, c.f, c.vertical, c.marquee, 20);
        EXPECT_EQ(bands.before.IsEmpty(), c.expected.before.IsEmpty()) << c.name;
        if (!c.expected.before.IsEmpty()) {
            EXPECT_EQ(bands.before, c.expected.before) << c.name;
        }
        EXPECT_EQ(bands.filled, c.expected.filled) << c.name;
        EXPECT_EQ(bands.after.IsEmpty(), c.expected.after.IsEmpty()) << c.name;
        if (!c.expected.after.IsEmpty()) {
            EXPECT_EQ(bands.after, c.expected.after) << c.name;
        }
    }
}

TEST(ProgressGeometry, TextOriginPercentAndMarqueeCeiling) {
    // A 30 x 12 text: start, end and centre along the bar, centred across it.
    EXPECT_EQ(PixelTextOrigin(kInside, 30, 12, false, 0), (PixelPoint{4, 6}));
    EXPECT_EQ(PixelTextOrigin(kInside, 30, 12, false, 2), (PixelPoint{69, 6}));
    EXPECT_EQ(PixelTextOrigin(kInside, 30, 12, false, 1), (PixelPoint{37, 6}));
    // Vertical: the text runs upwards from its origin.
    EXPECT_EQ(PixelTextOrigin(kTallInside, 30, 12, true, 0), (PixelPoint{6, 99}));
    EXPECT_EQ(PixelTextOrigin(kTallInside, 30, 12, true, 2), (PixelPoint{6, 34}));
    EXPECT_EQ(PixelTextOrigin(kTallInside, 30, 12, true, 1), (PixelPoint{6, 67}));
    // A half goes up: two thirds show 67, a full bar 100.
    EXPECT_EQ(ProgressPercent(2.0 / 3), 67);
    EXPECT_EQ(ProgressPercent(0.125), 13);
    EXPECT_EQ(ProgressPercent(1.0), 100);
    // The block of 20 % slides fully out: the ceiling is 120 % of the range's end.
    EXPECT_EQ(MarqueeCeiling(100, 20), 120);
    EXPECT_EQ(MarqueeCeiling(391, 20), 469);
}
