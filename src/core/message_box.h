#pragma once
// Message boxes go through one replaceable function: a QMessageBox in the GUI,
// standard error in the command line tool, a recorder in the tests.

#include <functional>
#include <string>

namespace qxv {

enum class MessageIcon { None, Information, Warning, Error };

struct MessageBoxRequest {
    std::string caption;  // empty: the application's name
    std::string text;
    MessageIcon icon = MessageIcon::None;
    const void* owner = nullptr;  // the page or window that owns the box, if any
    // The program cannot go on after this box: a GUI ends itself once the box is closed.
    bool endsProgram = false;
};

using MessageBoxHandler = std::function<void(const MessageBoxRequest&)>;

// Installs a handler and returns the previous one. An empty handler restores the
// default, which prints "caption: text" on standard error.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box with an OK button and returns when it is closed.
void ShowMessageBox(const MessageBoxRequest& request);
void ShowMessageBox(const std::string& text, const void* owner = nullptr);

}  // namespace qxv
