# Manual pages, bash completion and the Debian documentation files.
#
# The pages of the command line programs are made from their --help at build time (a
# test checks that every option of every --help is in its page); the GUI reads no
# command line, so its page is written by hand.
set(QXV_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${QXV_MAN_DIR})

function(qxv_man_page program description)
    set(out ${QXV_MAN_DIR}/${program}.1)
    add_custom_command(OUTPUT ${out}
        COMMAND ${PROJECT_SOURCE_DIR}/cmake/make_man_page.sh $<TARGET_FILE:${program}>
                ${PROJECT_VERSION} ${description} ${out} ${ARGN}
        DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/make_man_page.sh
        COMMENT "Manual page of ${program}"
        VERBATIM)
    add_custom_target(${program}-man ALL DEPENDS ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
    find_program(QXV_HELP2MAN help2man REQUIRED)
    qxv_man_page(qx-vantorix-cli "upgrade GNSS receiver boards from the command line"
                 upgrade check pack ports)
    qxv_man_page(qx-vantorix-sim "simulated GNSS receiver boards and TCP upgrade service"
                 master slave tcp)
    if(QXV_BUILD_UI)
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/qx-vantorix.1
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/qx-vantorix-cli.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME qx-vantorix-cli)

    # Debian wants the changelog compressed, reproducibly (no name or time in the gzip).
    set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
    add_custom_command(OUTPUT ${changelog}
        COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
        VERBATIM)
    add_custom_target(qxv-changelog ALL DEPENDS ${changelog})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qx-vantorix)
endif()
