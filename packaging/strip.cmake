# Run by cpack before it builds the packages: strips the programs in the staging folders
# the way Debian does (dh_strip), without the symbols and without the .comment and .note
# sections that only say which compiler made them.
find_program(QXV_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path ${staged})
    if(IS_SYMLINK "${path}")
        continue()
    endif()
    file(READ "${path}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(
            COMMAND ${QXV_STRIP} --remove-section=.comment --remove-section=.note "${path}"
            RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "could not strip ${path}")
        endif()
    endif()
endforeach()
