# The Debian packages: cpack -G DEB in a build directory (scripts/package.sh does the
# whole job). Two packages, so that a headless line PC gets no GUI libraries:
#   qx-vantorix-cli  the command line tool and the simulator (component cli)
#   qx-vantorix      the GUI, which depends on the first (component gui)
set(QXV_PACKAGE_CONTACT "QX_Vantorix developers <packages@qx-vantorix.example>"
    CACHE STRING "Maintainer of the Debian packages")
set(CPACK_PACKAGE_NAME "qx-vantorix")
set(CPACK_PACKAGE_VENDOR "QX_Vantorix developers")
set(CPACK_PACKAGE_CONTACT "${QXV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's summary is the first line of its own description below.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(QXV_BUILD_UI)
    list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME "qx-vantorix-cli")
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "man-db, bash-completion")
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
    "firmware upgrade of GNSS receiver boards, command line tool\n"
    "Upgrades the firmware of GNSS receiver boards over a serial port (XMODEM-1K)\n"
    "or over TCP, one board or a production line's boards at once, with run logs,\n"
    "records and signed packages. Includes the board simulator (qx-vantorix-sim)\n"
    "for rehearsals and tests. Needs no graphical environment.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME "qx-vantorix")
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS
    "qx-vantorix-cli (= ${PROJECT_VERSION}), qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "qt6-translations-l10n, man-db")
string(CONCAT CPACK_DEBIAN_GUI_DESCRIPTION
    "firmware upgrade of GNSS receiver boards, graphical program\n"
    "A wizard asks for the upgrade package and how the PC reaches the board (a\n"
    "serial port or TCP); the upgrade window shows every step and the progress\n"
    "and writes a run log. The command line tool comes with qx-vantorix-cli.")

# Debian strips with these sections removed (dh_strip); CPack's own strip keeps them.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/strip.cmake)
include(CPack)
