#include "ui/win32/wizard_sheet.h"

#include <algorithm>

#include "core/message_box.h"
#include "core/text_catalogue.h"
#include "core/win32_text.h"
#include "session/wizard_texts.h"
#include "ui/win32/artwork_dpi.h"
#include "ui/win32/ui_text.h"

namespace qxv::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;

// The sheet whose modal run is under way on this thread: the sheet's callback carries
// no pointer of its own.
thread_local CQX_Vantorix_Wizard_Sheet* tRunningSheet = nullptr;

}  // namespace

CQX_Vantorix_Wizard_Sheet::CQX_Vantorix_Wizard_Sheet()
    : welcome_(this),
      selectFmp_(this),
      linkType_(this),
      network_(this),
      comConfig_(this),
      finish_(this),
      pages_{&welcome_, &selectFmp_, &linkType_, &network_, &comConfig_, &finish_},
      caption_(Utf8ToWide(DisplayText(TextId::kWizardHeaderCaption))),
      title_(Utf8ToWide(kWizardTitle)) {
    header_ = LoadArtworkForDpi(QXV_IDB_HEADER, QXV_IDB_HEADER_2X, ScreenDpi());
}

CQX_Vantorix_Wizard_Sheet::~CQX_Vantorix_Wizard_Sheet() {
    if (header_ != nullptr) {
        DeleteObject(header_);
    }
}

INT_PTR CQX_Vantorix_Wizard_Sheet::DoModal() {
    HPROPSHEETPAGE handles[kPageCount] = {};
    for (int i = 0; i < kPageCount; ++i) {
        handles[i] = CreatePropertySheetPageW(&pages_[i]->PageRecord());
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    // Wizard97 with a header band and a watermark given as bitmap handles, both null:
    // the system draws neither; the sheet paints the band and the welcome page its
    // picture. No Help button.
    header.dwFlags = PSH_WIZARD97 | PSH_WATERMARK | PSH_USEHBMWATERMARK | PSH_HEADER |
                     PSH_USEHBMHEADER | PSH_USECALLBACK;
    header.hwndParent = nullptr;
    header.hInstance = GetModuleHandleW(nullptr);
    header.pszCaption = caption_.c_str();
    header.nPages = kPageCount;
    header.nStartPage = static_cast<UINT>(flow_.StartPage());
    header.phpage = handles;
    header.pfnCallback = SheetCallback;
    header.hbmWatermark = nullptr;
    header.hbmHeader = nullptr;

    finished_ = false;
    active_ = nullptr;
    CQX_Vantorix_Wizard_Sheet* outer = tRunningSheet;
    tRunningSheet = this;
    PropertySheetW(&header);
    tRunningSheet = outer;
    hwnd_ = nullptr;
    active_ = nullptr;
    return finished_ ? kIdWizFinish : kIdCancel;
}

int CALLBACK CQX_Vantorix_Wizard_Sheet::SheetCallback(HWND hwnd, UINT message, LPARAM) {
    if (message == PSCB_INITIALIZED && tRunningSheet != nullptr) {
        tRunningSheet->OnInitDialog(hwnd);
    }
    return 0;
}

void CQX_Vantorix_Wizard_Sheet::OnInitDialog(HWND hwnd) {
    hwnd_ = hwnd;
    SetWindowSubclass(hwnd, SheetSubclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    // The title the operator sees, without the system's "Properties for" prefix.
    SendMessageW(hwnd, PSM_SETTITLEW, 0, reinterpret_cast<LPARAM>(title_.c_str()));
    // The buttons keep the system's own texts where the system speaks the display
    // language; elsewhere they take the display language's.
    if (!SystemSpeaksDisplayLanguage()) {
        ApplyDialogTexts(hwnd, kIdWizardSheet);
    }
}

LRESULT CALLBACK CQX_Vantorix_Wizard_Sheet::SheetSubclass(HWND hwnd, UINT message, WPARAM wParam,
                                                          LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, SheetSubclass, kSubclassId);
    } else if (message == WM_ERASEBKGND) {
        const LRESULT erased = DefSubclassProc(hwnd, message, wParam, lParam);
        reinterpret_cast<CQX_Vantorix_Wizard_Sheet*>(self)->PaintHeader(
            reinterpret_cast<HDC>(wParam));
        return erased;
    } else if (message == WM_DEVICECHANGE) {
        // Devices came or went (a serial adapter plugged in or out): the serial page lists
        // its ports again.
        reinterpret_cast<CQX_Vantorix_Wizard_Sheet*>(self)->comConfig_.RefreshPorts();
    } else if (message == WM_PAINT) {
        // The system's own painting of a Wizard97 sheet may fill the header area after
        // the erase; the band goes on top of it.
        const LRESULT painted = DefSubclassProc(hwnd, message, wParam, lParam);
        HDC dc = GetDC(hwnd);
        reinterpret_cast<CQX_Vantorix_Wizard_Sheet*>(self)->PaintHeader(dc);
        ReleaseDC(hwnd, dc);
        return painted;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

void CQX_Vantorix_Wizard_Sheet::PaintHeader(HDC dc) {
    if (active_ == nullptr || active_->HidesHeader() || header_ == nullptr) {
        return;
    }
    HWND separator = GetDlgItem(hwnd_, QXV_IDC_SHEET_HEADER_LINE);
    if (separator == nullptr) {
        return;
    }
    RECT line;
    GetWindowRect(separator, &line);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&line), 2);
    RECT band;
    GetClientRect(hwnd_, &band);
    band.bottom = line.top - 1;
    BITMAP art{};
    if (GetObjectW(header_, sizeof(art), &art) == 0 || art.bmHeight <= 0) {
        return;
    }
    const int width = band.right - band.left;
    const int height = band.bottom - band.top;
    // The artwork fills the band's height (it grows with the DPI), its width in proportion.
    const int drawnWidth = MulDiv(art.bmWidth, height, art.bmHeight);
    DrawArtwork(dc, header_, 0, 0, drawnWidth, height);
    // A sheet wider than the artwork (its width follows the dialog font) gets the
    // artwork's last column repeated to its right edge, so the band runs edge to edge.
    if (width > drawnWidth) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, header_);
        StretchBlt(dc, drawnWidth, 0, width - drawnWidth, height, memory, art.bmWidth - 1, 0, 1,
                   art.bmHeight, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
}

void CQX_Vantorix_Wizard_Sheet::PageActivated(WizardPage* page) {
    const bool headerChanges = active_ == nullptr || active_->HidesHeader() != page->HidesHeader();
    active_ = page;
    if (hwnd_ == nullptr) {
        return;
    }
    if (headerChanges) {
        InvalidateRect(hwnd_, nullptr, TRUE);
    }
    // Some systems show the entered page's caption as the wizard's title once the page
    // change is done; the sheet's own title stays what the operator sees.
    PostMessageW(hwnd_, PSM_SETTITLEW, 0, reinterpret_cast<LPARAM>(title_.c_str()));
}

UpgradeSettings CQX_Vantorix_Wizard_Sheet::GetSettings() {
    return flow_.Settings();
}

int CQX_Vantorix_Wizard_Sheet::ActiveIndex() const {
    if (hwnd_ == nullptr) {
        return -1;
    }
    HWND page = reinterpret_cast<HWND>(SendMessageW(hwnd_, PSM_GETCURRENTPAGEHWND, 0, 0));
    return static_cast<int>(
        SendMessageW(hwnd_, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
}

void CQX_Vantorix_Wizard_Sheet::SetActivePage(int index) {
    SendMessageW(hwnd_, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int CQX_Vantorix_Wizard_Sheet::Navigate(int action) {
    if (action == kBtnBack || action == kBtnNext) {
        WizardFlow::Move move =
            flow_.Navigate(ActiveIndex(), action, comConfig_.HasPortSelection());
        if (!move.refusal.empty()) {
            ShowMessageBox(move.refusal, hwnd_);
        }
        if (move.page >= 0) {
            SetActivePage(move.page);
        }
        // The serial page's list is built when the page is first shown: its buttons
        // follow the port it holds once it is there (a port chosen before, for one).
        if (move.page == kPageSerial && action == kBtnNext) {
            move.buttons = flow_.EntryButtons(kPageSerial, comConfig_.HasPortSelection());
        }
        PostWizardButtons(move.buttons);
        return 1;
    }
    if (action != kBtnFinish) {
        PostMessageW(hwnd_, PSM_PRESSBUTTON, static_cast<WPARAM>(action), 0);
    }
    return 1;
}

void CQX_Vantorix_Wizard_Sheet::PostWizardButtons(int flags) {
    // The masks are the system's own: back 1, next 2, finish 4, disabled finish 8.
    if (hwnd_ != nullptr && flags >= 0) {
        PostMessageW(hwnd_, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
    }
}

void CQX_Vantorix_Wizard_Sheet::EnableNext(bool enable) {
    EnableWindow(GetDlgItem(hwnd_, QXV_IDC_SHEET_NEXT), enable ? TRUE : FALSE);
}

}  // namespace qxv::win32
