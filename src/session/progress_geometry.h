#pragma once
// The text progress bar's geometry as pure functions, for every face: the bands a paint
// fills for a position, where its text goes and which percentage it shows. No drawing.

namespace qxv {

// A rectangle in pixels, right and bottom exclusive.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// The three bands of a paint. An empty rectangle means the band is absent.
struct PixelBands {
    PixelRect before;  // marquee only: the empty part before the block
    PixelRect filled;  // the bar, or the marquee block
    PixelRect after;   // the empty part after the bar or the block
};

// The bands across the inside of the border for a filled fraction f (above 1 only in
// marquee mode); marqueeBlock is the block's length in percent of the bar. Bands never
// reach outside inside.
PixelBands ComputePixelBands(const PixelRect& inside, double f, bool vertical, bool marquee,
                             int marqueeBlock);

// Where the text starts for a text of width tw and height th measured along the text:
// its top-left corner, or for the vertical layout the point it runs upwards from.
// alignment: 0 start, 2 end, anything else centred.
PixelPoint PixelTextOrigin(const PixelRect& inside, int tw, int th, bool vertical, int alignment);

// The percentage shown for a filled fraction: a half goes up.
int ProgressPercent(double f);

// The highest position in marquee mode: far enough for the block to slide out.
int MarqueeCeiling(int rangeMax, int marqueeBlock);

}  // namespace qxv
