# Section-3 manual pages of the interface, written at build time from the
# headers' comments (cmake/header_to_man.awk): one page per query function
# of qdbapi.h, and qdbapi.hpp(3) for the C++ interface. They belong to the
# component "development", beside the headers they describe.
include(${PROJECT_SOURCE_DIR}/cmake/manual_pages.cmake)
set(QDBAPI_HEADER_TO_MAN ${PROJECT_SOURCE_DIR}/cmake/header_to_man.awk)

# The functions, as the header declares them.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi.h QDBAPI_EXPORT_LINES REGEX "^QDBAPI_EXPORT ")
set(QDBAPI_MANUAL_PAGES)
foreach(decl IN LISTS QDBAPI_EXPORT_LINES)
  string(REGEX REPLACE "^.* ([A-Za-z_0-9]+)\\(.*$" "\\1" fn "${decl}")
  list(APPEND QDBAPI_MANUAL_PAGES "${fn}|qdbapi.h")
endforeach()
list(APPEND QDBAPI_MANUAL_PAGES "qdbapi.hpp|qdbapi.hpp")

set(QDBAPI_MANUAL_FILES)
foreach(entry IN LISTS QDBAPI_MANUAL_PAGES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 page)
  list(GET parts 1 header)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/man3/${page}.3)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man3
    COMMAND sh -c "awk -v page=\"$1\" -v version=\"$2\" -v date=\"$3\" -f \"$7\" -f \"$4\" \"$5\" > \"$6\""
            sh ${page} ${PROJECT_VERSION} ${QDB_MANUAL_DATE} ${QDBAPI_HEADER_TO_MAN}
            ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${out} ${QDB_ROFF_TEXT}
    DEPENDS ${QDBAPI_HEADER_TO_MAN} ${QDB_ROFF_TEXT} ${CMAKE_CURRENT_SOURCE_DIR}/${header}
    COMMENT "Writing the manual page ${page}(3)"
    VERBATIM)
  list(APPEND QDBAPI_MANUAL_FILES ${out})
endforeach()
add_custom_target(qdbapi_manual ALL DEPENDS ${QDBAPI_MANUAL_FILES})
install(FILES ${QDBAPI_MANUAL_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT development)
