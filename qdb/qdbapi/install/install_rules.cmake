# Installation of the library, in three components:
#   library      the shared library alone (what a program needs at run time);
#   development  the C header, the header of named keys and settings and
#                the header-only C++ interface beside it, the key reference
#                KEYS.md and the README, the link-time library and a CMake
#                package (find_package(qdbapi) gives the imported target
#                qdbapi::qdbapi, whose include folder holds the headers);
#   debug        (Windows) the DLL's debug information.
# The tools are the component "tools" (cmake/tool_install.cmake);
# cmake/packaging.cmake packs the components.
#
# On Linux: libqdbapi.so.1 with its version under lib/ (library), the
# libqdbapi.so link, a pkg-config file and the documents under
# share/doc/qdbapi (development).
# On Windows: qdbapi.dll under bin/ (library); the MinGW import library
# libqdbapi.dll.a and the MSVC one qdbapi.lib under lib/, the documents at
# the top (development); the PDB bin/qdbapi.pdb of the clang build, or the
# GCC build's bin/qdbapi.dll.debug (debug).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QDBAPI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qdbapi)
set(QDBAPI_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(WIN32)
  set(QDBAPI_DOC_DIR .)
else()
  set(QDBAPI_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS qdbapi EXPORT qdbapiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi.h ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi.hpp
  ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi_keys.h ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi_keys.hpp
  ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi_decode.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/KEYS.md ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${QDBAPI_DOC_DIR} COMPONENT development)

install(EXPORT qdbapiTargets NAMESPACE qdbapi:: DESTINATION ${QDBAPI_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qdbapiConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qdbapiConfig.cmake
  INSTALL_DESTINATION ${QDBAPI_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qdbapiConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qdbapiConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/qdbapiConfigVersion.cmake
  DESTINATION ${QDBAPI_CMAKE_DIR} COMPONENT development)

if(WIN32)
  if(QDB_MSVC_IMPORT_LIBRARY)
    install(FILES ${QDB_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT development)
  endif()
  install(FILES ${QDB_DLL_DEBUG_FILE} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
  return()
endif()

# The pkg-config file finds the prefix from its own place, so that an
# install with `cmake --install --prefix DIR` is correct wherever DIR is.
file(RELATIVE_PATH QDBAPI_PC_TO_PREFIX /prefix/${QDBAPI_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" QDBAPI_PC_TO_PREFIX "${QDBAPI_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qdbapi.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qdbapi.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qdbapi.pc DESTINATION ${QDBAPI_PKGCONFIG_DIR}
  COMPONENT development)

include(${CMAKE_CURRENT_LIST_DIR}/api_manual.cmake)
