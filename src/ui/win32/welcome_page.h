#pragma once
// The wizard's first page: a white exterior page (no header band) with the side picture
// at its left edge, a bold title and an explanation drawn straight onto the white.

#include "ui/win32/wizard_page.h"

namespace qxv::win32 {

class CQX_Vantorix_Welcome : public WizardPage {
  public:
    explicit CQX_Vantorix_Welcome(CQX_Vantorix_Wizard_Sheet* sheet);
    ~CQX_Vantorix_Welcome() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

  private:
    void MakeTitleFont();
    void PaintBackground(HDC dc);

    HBITMAP picture_ = nullptr;
    HBRUSH hollowBrush_ = nullptr;  // a stock object, not owned
    HFONT titleFont_ = nullptr;
};

}  // namespace qxv::win32
