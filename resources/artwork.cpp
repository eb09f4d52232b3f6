/*
 * Builds the icon and pictures from compiled-in Qt resources; QPixmap needs a QGuiApplication to
 * exist before HeaderBand or WelcomePicture runs.
 */
#include "artwork.h"

namespace qxv {

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QString(":/qxv/icons/qx-vantorix-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

QPixmap HeaderBand() {
    return QPixmap(QString::fromLatin1(kHeaderBandPath));
}

QPixmap WelcomePicture() {
    return QPixmap(QString::fromLatin1(kWelcomePicturePath));
}

}  // namespace qxv
