#pragma once
// An off-screen drawing context for one paint: everything drawn into it between
// construction and destruction reaches the target in one block transfer, so a paint
// never flickers. Drawing coordinates are those of the target. A printer target is
// drawn on directly.

#include <windows.h>

namespace qxv::win32 {

class CMemDC {
  public:
    explicit CMemDC(HDC target);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    HDC Dc() const { return offscreen ? memory_ : target; }
    const RECT& Rect() const { return rect; }

  private:
    void FillBackground();

    bool offscreen = true;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HDC target = nullptr;
    RECT rect{};
    HDC memory_ = nullptr;
};

}  // namespace qxv::win32
