# Libraries of the Windows cross build that Debian ships for the host only.
#
# CLI11 is header-only: its own include folder is copied into the build tree (never the
# host's /usr/include as a whole), and a small package configuration points at it, so
# that find_package(CLI11 CONFIG) works as in the native build.
set(QXV_CLI11_SOURCE /usr/include/CLI CACHE PATH "CLI11's header folder on the host")
if(NOT EXISTS ${QXV_CLI11_SOURCE}/CLI.hpp)
    message(FATAL_ERROR "CLI11 headers not found in ${QXV_CLI11_SOURCE} (Debian: libcli11-dev)")
endif()
set(qxv_deps ${CMAKE_BINARY_DIR}/deps)
file(COPY ${QXV_CLI11_SOURCE} DESTINATION ${qxv_deps}/cli11/include)
file(WRITE ${qxv_deps}/cli11/CLI11Config.cmake
    "if(NOT TARGET CLI11::CLI11)\n"
    "    add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
    "    set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES\n"
    "                          \"${qxv_deps}/cli11/include\")\n"
    "endif()\n")
set(CLI11_DIR ${qxv_deps}/cli11 CACHE PATH "CLI11 package configuration" FORCE)

# The system libraries the Windows side of the core uses.
set(QXV_WIN32_LIBS ws2_32 setupapi advapi32)

# libgcrypt for package signatures, with the libgpg-error it stands on
# (libgcrypt-mingw-w64-dev, libgpg-error-mingw-w64-dev): the static archives, so that the
# .exe needs no DLL beside it.
find_path(QXV_GCRYPT_INCLUDE gcrypt.h REQUIRED)
find_library(QXV_GCRYPT_STATIC NAMES libgcrypt.a REQUIRED)
find_library(QXV_GPG_ERROR_STATIC NAMES libgpg-error.a REQUIRED)
