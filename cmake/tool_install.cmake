# Installation of the command-line tools: the program and a manual page
# (man(7) roff) made from its --help text (help_to_man.awk), both in the component
# "tools", so that `cmake --install BUILD --component library` installs the
# library alone.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/manual_pages.cmake)
set(QDB_HELP_TO_MAN ${CMAKE_CURRENT_LIST_DIR}/help_to_man.awk)

function(qdb_install_tool target)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND sh -c "\"$1\" --help | awk -v name=\"$2\" -v version=\"$3\" -v date=\"$6\" -f \"$7\" -f \"$4\" > \"$5\""
            sh $<TARGET_FILE:${target}> ${target} ${PROJECT_VERSION} ${QDB_HELP_TO_MAN} ${page}
            ${QDB_MANUAL_DATE} ${QDB_ROFF_TEXT}
    DEPENDS ${target} ${QDB_HELP_TO_MAN} ${QDB_ROFF_TEXT}
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS ${page})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endfunction()
