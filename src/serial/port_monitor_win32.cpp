// Windows: device notifications for the COM port interface, received by a message-only
// window on the monitor's own thread. Arrival names the port's COM name (from its device
// key) and the interface path; removal the interface path, the device being gone.

#include <windows.h>
// clang-format off
#include <dbt.h>
#include <setupapi.h>
#include <winioctl.h>
// clang-format on

#include <atomic>
#include <future>
#include <thread>

#include "core/win32_text.h"
#include "serial/port_monitor.h"

namespace qxv {

namespace {

// Monitors in one process share this window class; what differs between them is the object pointer
// stored in each window.
constexpr wchar_t kWindowClass[] = L"QxVantorixPortMonitor";

// The COM name of the port behind a device interface path, when the device is there.
std::string ComNameOf(const wchar_t* interfacePath) {
    // The set starts empty and receives just the one interface opened below. Each failure past
    // this point leaves name empty and still reaches the call that frees the set.
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string name;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // The detail call gets no buffer, so it is expected to return 0; it is made for the device
    // element it fills in, which the registry key is then opened from.
    if (SetupDiOpenDeviceInterfaceW(set, interfacePath, 0, &interfaceData) &&
        SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, nullptr, &device) == 0) {
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key != INVALID_HANDLE_VALUE) {
            wchar_t value[64] = {};
            DWORD type = 0;
            // One character is held back so that the zeroed array stays terminated even if the
            // stored string is not: 128 bytes give a limit of 126.
            DWORD size = sizeof(value) - sizeof(wchar_t);
            if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value),
                                 &size) == ERROR_SUCCESS &&
                type == REG_SZ) {
                name = WideToUtf8(value);
            }
            RegCloseKey(key);
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return name;
}

// Runs a hidden window and its message loop on one thread, and turns device messages into Report
// calls. Open starts the thread and waits for its verdict; Stop posts a close message, which
// destroys the window and ends the loop.
class NotificationMonitor : public PortMonitor {
  public:
    ~NotificationMonitor() override {
        // Stop has to run here, while the WakeBackend override is still in force, and the join has
        // to finish before the members the thread uses are destroyed.
        Stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Blocks until the thread has either registered for notifications or given up; an empty string
    // from it means success. The promise lives on this stack frame, so the thread must not use it
    // after setting the value. After a failure the destructor still joins the thread.
    bool Open(std::string* problem) {
        std::promise<std::string> started;
        std::future<std::string> result = started.get_future();
        thread_ = std::thread([this, &started] { Follow(started); });
        *problem = result.get();
        return problem->empty();
    }

  protected:
    void WakeBackend() override {
        // The window is null until the thread has set it up; Follow covers a stop that comes
        // earlier. The message is posted because only the thread that created a window can destroy
        // it.
        if (window_ != nullptr) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
        }
    }

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // Null for the messages sent while the window is being created, before Follow stores the
        // pointer; those take the default handling.
        auto* self = reinterpret_cast<NotificationMonitor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_DEVICECHANGE && self != nullptr &&
            (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
            if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
                const auto* port = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
                PortChange change;
                change.appeared = wParam == DBT_DEVICEARRIVAL;
                // The COM name is looked up on arrival only, and goes ahead of the interface path.
                // When the lookup fails, the path is the only name.
                if (change.appeared) {
                    const std::string com = ComNameOf(port->dbcc_name);
                    if (!com.empty()) {
                        change.names.push_back(com);
                    }
                }
                change.names.push_back(WideToUtf8(port->dbcc_name));
                self->Report(change);
            }
            return TRUE;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(hwnd);
            return 0;
        }
        // Puts the quit message in this thread's queue, which makes GetMessageW return 0 and ends
        // the loop in Follow.
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void Follow(std::promise<std::string>& started) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);  // fails harmlessly when another monitor did it
        HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      windowClass.hInstance, nullptr);
        if (window == nullptr) {
            started.set_value("cannot make a window for device notifications");
            return;
        }
        // Has to come before the registration, so that the first notification already finds its
        // monitor.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = GUID_DEVINTERFACE_COMPORT;
        // A message-only window receives no broadcasts, so port arrivals and removals reach it
        // through this registration alone.
        HDEVNOTIFY notify =
            RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (notify == nullptr) {
            DestroyWindow(window);
            started.set_value("the system gives no device notifications");
            return;
        }
        // Stored before Stopped is checked: a concurrent Stop either sees the window and posts the
        // close itself, or has already set the flag that is read below.
        window_ = window;
        started.set_value({});
        // Stop may have come before the window was known to it.
        if (Stopped()) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        MSG message;
        // Greater than 0 ends the loop on an error (-1) as well as on the quit message (0).
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        UnregisterDeviceNotification(notify);
    }

    std::thread thread_;
    std::atomic<HWND> window_{nullptr};
};

}  // namespace

std::unique_ptr<PortMonitor> CreateSystemPortMonitor(std::string* problem) {
    return port_monitor_internal::Opened<NotificationMonitor>(problem);
}

std::unique_ptr<PortMonitor> CreateFolderPortMonitor(const std::string& folder,
                                                     std::string* problem) {
    *problem = "watching " + folder + " for ports is a stand-in of the Linux tests";
    return nullptr;
}

}  // namespace qxv
