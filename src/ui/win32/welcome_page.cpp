#include "ui/win32/welcome_page.h"

#include <string>

#include "session/control_ids.h"
#include "session/dialog_texts.h"
#include "session/wizard_texts.h"
#include "ui/win32/artwork_dpi.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv::win32 {

namespace {

constexpr int kTitleHeight = 19;
constexpr int kPictureWidth = 164;
constexpr int kPictureHeight = 314;

}  // namespace

CQX_Vantorix_Welcome::CQX_Vantorix_Welcome(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_WELCOME, PSP_HIDEHEADER),
      picture_(LoadArtworkForDpi(QXV_IDB_WELCOME, QXV_IDB_WELCOME_2X, ScreenDpi())),
      hollowBrush_(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))) {}

CQX_Vantorix_Welcome::~CQX_Vantorix_Welcome() {
    if (titleFont_ != nullptr) {
        DeleteObject(titleFont_);
    }
    if (picture_ != nullptr) {
        DeleteObject(picture_);
    }
}

bool CQX_Vantorix_Welcome::OnInitDialog() {
    HWND page = Handle();
    SetDlgItemTextUtf8(page, QXV_IDC_WELCOME_TITLE,
                       ControlDisplayText(QXV_IDD_WELCOME, QXV_IDC_WELCOME_TITLE));
    MakeTitleFont();
    SendDlgItemMessageW(page, QXV_IDC_WELCOME_TITLE, WM_SETFONT,
                        reinterpret_cast<WPARAM>(titleFont_), TRUE);
    SetWindowTextUtf8(page, kPageCaption);
    return true;
}

bool CQX_Vantorix_Welcome::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageWelcome, false));
    SetDlgItemTextUtf8(Handle(), QXV_IDC_WELCOME_TEXT,
                       ControlDisplayText(QXV_IDD_WELCOME, QXV_IDC_WELCOME_TEXT));
    SetWindowTextUtf8(Handle(), kPageCaption);
    return WizardPage::OnSetActive();
}

void CQX_Vantorix_Welcome::MakeTitleFont() {
    if (titleFont_ != nullptr) {
        DeleteObject(titleFont_);
    }
    // 19 pixels on a 96-dpi display; the program is DPI aware, so a larger display scale
    // gets a proportionally taller title, as the dialog font it stands beside.
    HDC dc = GetDC(Handle());
    const int height = MulDiv(kTitleHeight, GetDeviceCaps(dc, LOGPIXELSY), 96);
    ReleaseDC(Handle(), dc);
    titleFont_ = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"Verdana Bold");
}

void CQX_Vantorix_Welcome::PaintBackground(HDC dc) {
    RECT client;
    GetClientRect(Handle(), &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (picture_ == nullptr) {
        return;
    }
    // Its size at 96 DPI, scaled as the page's text is.
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    DrawArtwork(dc, picture_, 0, 0, MulDiv(kPictureWidth, dpi, 96),
                MulDiv(kPictureHeight, dpi, 96));
}

bool CQX_Vantorix_Welcome::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    if (message == WM_ERASEBKGND) {
        PaintBackground(reinterpret_cast<HDC>(wParam));
        result = TRUE;
        return true;
    }
    if (message == WM_PAINT) {
        // Where the system's Wizard97 sheet takes the exterior page's erase for itself,
        // the page is painted here instead; elsewhere this paints the same again.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Handle(), &ps);
        PaintBackground(dc);
        EndPaint(Handle(), &ps);
        result = 0;
        return true;
    }
    if (message == WM_CTLCOLORSTATIC) {
        // The texts go straight onto the white page, with no box of their own; a
        // trackbar (there is none here) would keep its own colours.
        wchar_t className[256] = {};
        GetClassNameW(reinterpret_cast<HWND>(lParam), className, 255);
        if (std::wstring(className) == L"msctls_trackbar32") {
            return false;
        }
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        result = reinterpret_cast<INT_PTR>(hollowBrush_);
        return true;
    }
    return false;
}

}  // namespace qxv::win32
