/*
 * Passes each message box request to the one installed handler, which starts as a printer to
 * standard error. The mutex guards the handler slot, so Handler() is called only with it held.
 */
#include "core/message_box.h"

#include <cstdio>
#include <mutex>

#include "core/app_info.h"

namespace qxv {

namespace {

std::mutex gMutex;

void DefaultHandler(const MessageBoxRequest& r) {
    const std::string& caption = r.caption.empty() ? std::string(kAppName) : r.caption;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), r.text.c_str());
}

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler = DefaultHandler;
    return handler;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    MessageBoxHandler previous = Handler();
    Handler() = handler ? std::move(handler) : MessageBoxHandler(DefaultHandler);
    return previous;
}

void ShowMessageBox(const MessageBoxRequest& request) {
    // The handler is copied under the lock and called after it is released: a box may stay open
    // long, and a handler that itself shows a box or installs a handler would otherwise deadlock.
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        handler = Handler();
    }
    handler(request);
}

void ShowMessageBox(const std::string& text, const void* owner) {
    ShowMessageBox(MessageBoxRequest{"", text, MessageIcon::None, owner});
}

}  // namespace qxv
