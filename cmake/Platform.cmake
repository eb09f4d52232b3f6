# One file per OS for everything that touches the system: name_posix.cpp and
# name_win32.cpp. QXV_OS names the side this build takes; qxv_os_sources drops the other
# side's files (and their tests, name_win32_test.cpp) from a list of sources.
if(WIN32)
    set(QXV_OS win32)
    set(QXV_OTHER_OS posix)
    # Text inside the program is UTF-8; it becomes UTF-16 only at a Win32 call (the W
    # functions, named explicitly).
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 __USE_MINGW_ANSI_STDIO=1)
else()
    set(QXV_OS posix)
    set(QXV_OTHER_OS win32)
endif()

function(qxv_os_sources var)
    set(files ${${var}})
    list(FILTER files EXCLUDE REGEX "_${QXV_OTHER_OS}(_test)?\\.cpp$")
    set(${var} ${files} PARENT_SCOPE)
endfunction()
