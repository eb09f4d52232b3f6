#pragma once
// The program's own artwork, compiled into the binary.

#include <QIcon>
#include <QPixmap>

namespace qxv {

// Resource paths, for code that wants the file rather than the object.
inline constexpr const char* kHeaderBandPath = ":/qxv/images/header_band.png";  // 435x58
inline constexpr const char* kWelcomePicturePath = ":/qxv/images/welcome.png";  // 164x314

// The application icon with every size drawn for it (16 to 256 pixels).
QIcon AppIcon();
// The wizard's header band, 435x58.
QPixmap HeaderBand();
// The welcome page's side picture, 164x314.
QPixmap WelcomePicture();

}  // namespace qxv
