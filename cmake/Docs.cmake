# Manual pages, bash completion and the Debian documentation files.
#
# The manual pages are written by hand in packaging/ (a test holds them to the programs'
# --help and to 80 columns); the build puts the version in and compresses them as
# Debian wants, reproducibly (no name or time in the gzip header).
set(QXV_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${QXV_MAN_DIR})

function(qxv_man_page page)
    set(source ${PROJECT_SOURCE_DIR}/packaging/${page}.1)
    set(out ${QXV_MAN_DIR}/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND sed "s/@QXV_VERSION@/${PROJECT_VERSION}/g" ${source} | gzip -9n > ${out}
        DEPENDS ${source}
        COMMENT "Manual page of ${page}"
        VERBATIM)
    set(QXV_MAN_PAGES ${QXV_MAN_PAGES} ${out} PARENT_SCOPE)
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
    qxv_man_page(qx-vantorix-cli)
    qxv_man_page(qx-vantorix-sim)
    qxv_man_page(qx-vantorix)
    add_custom_target(qxv-man-pages ALL DEPENDS ${QXV_MAN_PAGES})
    install(FILES ${QXV_MAN_DIR}/qx-vantorix-cli.1.gz ${QXV_MAN_DIR}/qx-vantorix-sim.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
    if(QXV_BUILD_UI)
        install(FILES ${QXV_MAN_DIR}/qx-vantorix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
                COMPONENT gui)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/qx-vantorix-cli.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME qx-vantorix-cli COMPONENT cli)

    # The changelog's newest entry is the release being built.
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newest LIMIT_COUNT 1)
    if(NOT newest MATCHES "^qx-vantorix \\(${PROJECT_VERSION}\\) ")
        message(FATAL_ERROR "packaging/changelog starts with \"${newest}\": give version "
                            "${PROJECT_VERSION} its entry there")
    endif()
    # Debian wants the changelog compressed, reproducibly (no name or time in the gzip).
    set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
    add_custom_command(OUTPUT ${changelog}
        COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
        VERBATIM)
    add_custom_target(qxv-changelog ALL DEPENDS ${changelog})
    # Each Debian package carries the copyright and the changelog in its own folder.
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qx-vantorix-cli COMPONENT cli)
    if(QXV_BUILD_UI)
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qx-vantorix COMPONENT gui)
    endif()
endif()
