/*
 * Builds one address field from four line edits and moves the caret between them while the
 * operator types. The validator limits what each part can hold, textEdited moves on after a third
 * digit, and eventFilter sees dots, digits and Backspace before the part does. advancedTo_ links
 * the last two: it remembers an automatic move until the next key press, so that a dot typed out
 * of habit does not move the caret twice.
 */
#include "ui/wizard/ip_address_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace qxv::qt {

namespace {

// 0 to 255, without leading zeros; a digit that would go past 255 is refused.
const QRegularExpression& PartPattern() {
    // Shared by the validator and setText, so typed and loaded parts obey one rule. The empty
    // string matches too, because a part may be blank.
    static const QRegularExpression pattern(
        QStringLiteral("^(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)?$"));
    return pattern;
}

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setObjectName(QStringLiteral("ipAddress"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
    auto* validator = new QRegularExpressionValidator(PartPattern(), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            row->addWidget(dot);
        }
        parts_[i] = new QLineEdit(this);
        parts_[i]->setObjectName(QStringLiteral("ipPart%1").arg(i));
        parts_[i]->setFrame(false);
        parts_[i]->setAlignment(Qt::AlignCenter);
        parts_[i]->setMaxLength(3);
        parts_[i]->setValidator(validator);
        parts_[i]->installEventFilter(this);
        row->addWidget(parts_[i], 1);
        if (i < 3) {
            // Three digits complete a part: the caret moves on, as operators expect.
            connect(parts_[i], &QLineEdit::textEdited, this, [this, i](const QString& t) {
                // Shorter parts stay put until a dot is typed, as 10 could still become 100.
                // textEdited does not fire for setText, so loading an address leaves the focus
                // alone.
                if (t.size() == 3) {
                    parts_[i + 1]->setFocus();
                    parts_[i + 1]->selectAll();
                    advancedTo_ = i + 1;
                }
            });
        }
    }
    setFocusProxy(parts_[0]);
}

// A blank part and a typed 0 read the same here; FilledParts tells them apart.
QString IpAddressEdit::text() const {
    QStringList fields;
    for (QLineEdit* part : parts_) {
        fields << (part->text().isEmpty() ? QStringLiteral("0") : part->text());
    }
    return fields.join(QLatin1Char('.'));
}

void IpAddressEdit::setText(const QString& text) {
    const QStringList fields = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        const QString field = i < fields.size() ? fields[i].trimmed() : QString();
        const bool valid = PartPattern().match(field).hasMatch();
        parts_[i]->setText(valid ? field : QString());
    }
}

int IpAddressEdit::FilledParts() const {
    int filled = 0;
    for (QLineEdit* part : parts_) {
        filled += part->text().isEmpty() ? 0 : 1;
    }
    return filled;
}

bool IpAddressEdit::isBlank() const {
    for (QLineEdit* part : parts_) {
        if (!part->text().isEmpty()) {
            return false;
        }
    }
    return true;
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
        // A part clicked into is typed over as a whole, as the desktop's own address field
        // does (after the click has placed its caret); a caret left inside an old number
        // made retyping wrong.
        for (QLineEdit* part : parts_) {
            if (watched == part) {
                QTimer::singleShot(0, part, [part] { part->selectAll(); });
            }
        }
        return QFrame::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
        if (watched != parts_[i]) {
            continue;
        }
        const bool dot = key->text() == QStringLiteral(".");
        // The dot after three digits belongs to the part just completed.
        const bool justAdvanced = advancedTo_ == i;
        advancedTo_ = -1;
        if (dot && justAdvanced) {
            return true;
        }
        if (dot && i < 3 && !parts_[i]->text().isEmpty()) {
            parts_[i + 1]->setFocus();
            parts_[i + 1]->selectAll();
            return true;
        }
        // Other dots, in an empty part or the last one, are swallowed.
        if (dot) {
            return true;
        }
        // A digit typed into a full part goes on into the next one.
        const bool digit = key->text().size() == 1 && key->text()[0].isDigit();
        // The key has not reached the part yet, so size 3 means it was full before. With text
        // selected the digit replaces it as usual; otherwise it replaces the next part's content.
        if (digit && i < 3 && parts_[i]->text().size() == 3 && !parts_[i]->hasSelectedText() &&
            parts_[i]->cursorPosition() == 3) {
            parts_[i + 1]->setFocus();
            parts_[i + 1]->setText(key->text());
            return true;
        }
        // Backspace at the start of a part only moves to the end of the previous one; the next
        // press deletes there.
        if (key->key() == Qt::Key_Backspace && i > 0 && parts_[i]->cursorPosition() == 0 &&
            !parts_[i]->hasSelectedText()) {
            parts_[i - 1]->setFocus();
            parts_[i - 1]->end(false);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace qxv::qt
