#pragma once
// The wizard's pictures at the screen's DPI: the artwork is drawn in two sizes (for 96 DPI
// and twice that); the one that suits the screen is loaded and drawn down (or up) to the
// size the page needs, smoothly.

#include <windows.h>

namespace qxv {

// The screen's DPI (96 on a screen at 100 %).
int ScreenDpi();

// The bitmap resource normalId at 96 DPI, largeId above it.
HBITMAP LoadArtworkForDpi(int normalId, int largeId, int dpi);

// Draws all of art into the rectangle (x, y, width, height) of dc.
void DrawArtwork(HDC dc, HBITMAP art, int x, int y, int width, int height);

}  // namespace qxv
