/*
 * Works out where a progress bar's parts and its text go, in whole pixels and without drawing.
 * ComputePixelBands cuts the inside into a filled span and the rest before and after it, growing
 * rightwards or, when vertical, upwards from the bottom. Spans share their edges, so they neither
 * overlap nor leave a gap.
 */
#include "session/progress_geometry.h"

#include <algorithm>

namespace qxv {

namespace {

// Rectangles from half-open spans [from, to); an inverted span is empty.
PixelRect SpanX(const PixelRect& in, int from, int to) {
    return PixelRect{from, in.top, std::max(from, to), in.bottom};
}
PixelRect SpanY(const PixelRect& in, int from, int to) {
    return PixelRect{in.left, from, in.right, std::max(from, to)};
}

}  // namespace

PixelBands ComputePixelBands(const PixelRect& inside, double f, bool vertical, bool marquee,
                             int marqueeBlock) {
    PixelBands bands;
    const int L = inside.left;
    const int T = inside.top;
    const int R = inside.right;
    const int B = inside.bottom;
    const int length = vertical ? inside.Height() : inside.Width();
    // Adding 50 rounds to the nearest pixel: 30 percent of 203 is 60.9 and gives 61.
    const int blockLength = (length * marqueeBlock + 50) / 100;
    const int run = static_cast<int>(length * f);  // truncated towards zero
    if (!vertical) {
        if (!marquee) {
            const int end = std::clamp(L + run, L, R);
            bands.filled = SpanX(inside, L, end);
            bands.after = SpanX(inside, end, R);
            return bands;
        }
        // e is the block's leading edge and s its trailing one; either may lie outside. With 0 to
        // 200 and a block of 60, f = 0.25 gives e = 50 and s = -10, so 0 to 50 is filled; f = 1.25
        // gives 250 and 190, so 190 to 200 is.
        int e = L + run;
        int s = e - blockLength;
        if (s > L) {
            bands.before = SpanX(inside, L, std::min(s, R));
        } else {
            s = L;
        }
        if (e < R) {
            bands.after = SpanX(inside, std::max(e, L), R);
        } else {
            e = R;
        }
        bands.filled = SpanX(inside, std::min(s, R), std::max(e, L));
        return bands;
    }
    if (!marquee) {
        const int top = std::clamp(B - run, T, B);
        bands.filled = SpanY(inside, top, B);
        bands.after = SpanY(inside, T, top);
        return bands;
    }
    // Here t leads towards the top and b trails, so before lies below the block and after above
    // it.
    int t = B - run;
    int b = t + blockLength;
    if (b < B) {
        bands.before = SpanY(inside, std::max(b, T), B);
    } else {
        b = B;
    }
    if (t > T) {
        bands.after = SpanY(inside, T, std::min(t, B));
    } else {
        t = T;
    }
    bands.filled = SpanY(inside, std::min(t, B), std::max(b, T));
    return bands;
}

PixelPoint PixelTextOrigin(const PixelRect& inside, int tw, int th, bool vertical, int alignment) {
    const int W = inside.Width();
    const int H = inside.Height();
    if (!vertical) {
        int x = inside.left + (W - tw) / 2;
        if (alignment == 0) {
            x = inside.left + 2;
        } else if (alignment == 2) {
            x = inside.right - tw - 3;
        }
        return PixelPoint{x, inside.top + (H - th) / 2};
    }
    // Vertical text runs upwards from y: with a height of 100 and tw of 40 it starts at 70 and
    // ends at 30, centred.
    int y = inside.top + (H - tw) / 2 + tw;
    if (alignment == 0) {
        y = inside.bottom - 3;
    } else if (alignment == 2) {
        y = inside.top + tw + 2;
    }
    return PixelPoint{inside.left + (W - th) / 2, y};
}

int ProgressPercent(double f) {
    // Adding 0.5 before the cut rounds halves up: 0.125 gives 13.
    return static_cast<int>(f * 100.0 + 0.5);
}

int MarqueeCeiling(int rangeMax, int marqueeBlock) {
    // The range is lengthened by the block so that it can leave the bar completely: rangeMax 100
    // and a block of 30 give 130.
    return static_cast<int>(((marqueeBlock + 100.0) * rangeMax + 0.5) / 100.0);
}

}  // namespace qxv
