#include "ui/win32/message_boxes.h"

#include <windows.h>

#include "core/app_info.h"
#include "core/message_box.h"
#include "core/win32_text.h"

namespace qxv::win32 {

namespace {

UINT IconFlag(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return MB_ICONINFORMATION;
        case MessageIcon::Warning:
            return MB_ICONWARNING;
        case MessageIcon::Error:
            return MB_ICONERROR;
        case MessageIcon::None:
            break;
    }
    return 0;
}

// A window of another thread cannot own a box shown on this one without tying the two
// threads' input together; such a box stands on its own.
HWND OwnerOnThisThread(const void* owner) {
    auto window = static_cast<HWND>(const_cast<void*>(owner));
    if (window == nullptr || !IsWindow(window) ||
        GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        return nullptr;
    }
    return GetAncestor(window, GA_ROOT);
}

}  // namespace

void InstallWin32MessageBoxes() {
    SetMessageBoxHandler([](const MessageBoxRequest& request) {
        const std::wstring caption =
            Utf8ToWide(request.caption.empty() ? kAppName : request.caption);
        const std::wstring text = Utf8ToWide(request.text);
        HWND owner = OwnerOnThisThread(request.owner);
        MessageBoxW(owner, text.c_str(), caption.c_str(),
                    MB_OK | IconFlag(request.icon) | (owner == nullptr ? MB_SETFOREGROUND : 0));
    });
}

}  // namespace qxv::win32
