#pragma once
// The Qt faces' side of the dialogs' text tables (session/dialog_texts.h): a control
// takes its text by its dialog and control id, in the display language, and keeps the id
// so that it can be found by it, as a dialog item is.

#include <QString>
#include <QVariant>
#include <QWidget>

#include "core/text_catalogue.h"
#include "session/dialog_texts.h"

namespace qxv::qt {

inline constexpr const char* kControlIdProperty = "controlId";

inline QString DialogControlText(int dialog, int control) {
    return QString::fromUtf8(ControlDisplayText(dialog, control));
}

// Gives control (a label or a button) its text from dialog's table and its id.
template <typename Control>
Control* WithControlText(Control* control, int dialog, int id) {
    control->setText(DialogControlText(dialog, id));
    control->setProperty(kControlIdProperty, id);
    return control;
}

// Gives control a text of the catalogue and its id: for the controls only the Qt pages
// have (the wizard's target lists), which the tables of every face do not name.
template <typename Control>
Control* WithCatalogueText(Control* control, TextId text, int id) {
    control->setText(QString::fromUtf8(DisplayText(text)));
    control->setProperty(kControlIdProperty, id);
    return control;
}

// The control of window with this id, or null.
inline QWidget* FindControl(const QWidget* window, int id) {
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->property(kControlIdProperty).toInt() == id &&
            child->property(kControlIdProperty).isValid()) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace qxv::qt
