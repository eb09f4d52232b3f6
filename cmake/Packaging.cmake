# Debian package of the three programs: cpack -G DEB in a build directory
# (scripts/package.sh does the whole job).
set(CPACK_PACKAGE_NAME "qx-vantorix")
set(CPACK_PACKAGE_VENDOR "QX_Vantorix developers")
set(CPACK_PACKAGE_CONTACT "QX_Vantorix developers <dev@qx-vantorix.local>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade tool for GNSS receiver boards")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Upgrades the firmware of GNSS receiver boards over a serial port (XMODEM-1K) or TCP.\n"
    "Includes the GUI (qx-vantorix), the command line tool (qx-vantorix-cli) and the\n"
    "board simulators (qx-vantorix-sim).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, bash-completion")
set(CPACK_STRIP_FILES ON)
include(CPack)
