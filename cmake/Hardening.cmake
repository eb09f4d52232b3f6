# The hardening Debian builds its packages with: position-independent executables,
# stack protector, fortified libc calls (they need optimisation, so not in Debug builds,
# and not under the sanitizers, which check the same calls better), and relocations made
# read-only at start (relro, bindnow). Linux only: the Windows build links statically and
# gets the linker's ASLR and DEP defaults, and no link time stamp in the PE header, so the
# same objects always link to the same bytes (the relink kit gives back the release's).
if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
    return()
endif()
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong)
if(NOT QXV_SANITIZE AND NOT QXV_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro,-z,now)
