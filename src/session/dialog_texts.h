#pragma once
// Which catalogue text each control of a dialog shows, by the ids of control_ids.h. Every
// face sets its controls' texts from these tables, in the display language; a control
// that is not listed shows a text that is the same in every language ("TCP", "COM",
// "OK") or none.

#include <span>

#include "core/text_catalogue.h"

namespace qxv {

struct ControlText {
    int control;
    TextId text;
};

struct DialogTexts {
    int dialog;      // a template id (QXV_IDD_...) or kIdWizardSheet
    TextId caption;  // kNone: the caption is the same in every language
    std::span<const ControlText> controls;
};

// Every dialog's table, the wizard sheet's own buttons included.
std::span<const DialogTexts> AllDialogTexts();

// The table of one dialog; an empty one for a dialog that has none.
const DialogTexts& TextsOfDialog(int dialog);

// A control's text in the display language; "" when the dialog's table does not list it.
const char* ControlDisplayText(int dialog, int control);

}  // namespace qxv
