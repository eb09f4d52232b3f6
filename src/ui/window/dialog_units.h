#pragma once
// Dialog units to pixels. A dialog layout is given in units of the dialog font: a
// horizontal unit is a quarter of the font's average character width, a vertical unit
// an eighth of its character height. The average width is measured over the 52 Latin
// letters, as the desktop this layout comes from does, rounded to the nearest pixel.

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace qxv::qt {

struct DialogUnits {
    int charWidth = 4;   // average character width, pixels
    int charHeight = 8;  // character height, pixels

    // A font's base units.
    static DialogUnits ForFont(const QFont& font) {
        QFontMetrics fm(font);
        static const QString kLetters =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        DialogUnits u;
        u.charWidth = (fm.horizontalAdvance(kLetters) / 26 + 1) / 2;
        u.charHeight = fm.height();
        if (u.charWidth < 1) {
            u.charWidth = 1;
        }
        if (u.charHeight < 1) {
            u.charHeight = 1;
        }
        return u;
    }

    int X(int dlu) const { return dlu * charWidth / 4; }
    int Y(int dlu) const { return dlu * charHeight / 8; }
    // Position and size are converted separately, so neighbouring controls can differ by a
    // pixel from a converted right edge; the desktop behaves the same way.
    QRect Rect(int x, int y, int width, int height) const {
        return QRect(X(x), Y(y), X(width), Y(height));
    }
    QSize Size(int width, int height) const { return QSize(X(width), Y(height)); }
};

// The font our dialogs are laid out with: the desktop's UI font at 9 points, falling back
// to a family that has the Simplified Chinese glyphs when the default one lacks them.
inline QFont DialogFont() {
    QFont font;
    font.setPointSize(9);
    font.setFamilies(
        {font.family(), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    return font;
}

}  // namespace qxv::qt
