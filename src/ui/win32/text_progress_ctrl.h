#pragma once
// The main window's progress bar: a progress control of the dialog, subclassed so that
// it keeps its own range, position, step and colours (TextProgressModel), answers the
// progress messages itself and paints a flat sunken border, the bar and a text (the
// percentage by default) in one colour over the filled part and in another over the
// empty part, split exactly at the bar's edge. Every paint is composed off-screen and
// copied in one block. The window turns the workers' reports into messages to its
// handle (SendMessageW from their own threads); they are handled on the window's thread.

#include <windows.h>

#include "session/progress_messages.h"
#include "session/text_progress_model.h"

namespace qxv::win32 {

class CTextProgressCtrl : public TextProgressModel {
  public:
    CTextProgressCtrl() = default;
    ~CTextProgressCtrl() override;
    CTextProgressCtrl(const CTextProgressCtrl&) = delete;
    CTextProgressCtrl& operator=(const CTextProgressCtrl&) = delete;

    // Takes over a progress control (a dialog's item); false when control is null.
    bool Attach(HWND control);
    HWND Handle() const { return hwnd_; }

  protected:
    void RedrawNow() override;
    bool IsMarquee() const override;
    void SetMarquee(bool on, int periodMs) override;
    uint32_t SystemColour(ProgressColour which) const override;

  private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    void Paint();
    void DrawInto(HDC dc, const RECT& client);
    HFONT ControlFont() const;

    HWND hwnd_ = nullptr;
    HFONT verticalFont = nullptr;  // the control's font turned upwards, made once
};

}  // namespace qxv::win32
