# Installation of the library: the C header, the header of named keys and
# settings and the header-only C++ interface beside it, the key reference
# KEYS.md and the README, and a CMake package (find_package(qdbapi) gives
# the imported target qdbapi::qdbapi, whose include folder holds the
# headers). All of it is the component "library" (the tools are the
# component "tools").
#
# On Linux: libqdbapi.so with its soname and version under lib/, a
# pkg-config file, the documents under share/doc/qdbapi.
# On Windows: qdbapi.dll under bin/, the MinGW import library
# libqdbapi.dll.a and the MSVC one qdbapi.lib under lib/, the documents at
# the top; the DLL's debug information (bin/qdbapi.dll.debug) is the
# component "debug". `cpack` packs the component "library" into one ZIP
# archive per architecture.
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
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi.h ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi.hpp
  ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi_keys.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/KEYS.md ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${QDBAPI_DOC_DIR} COMPONENT library)

install(EXPORT qdbapiTargets NAMESPACE qdbapi:: DESTINATION ${QDBAPI_CMAKE_DIR}
  COMPONENT library)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qdbapiConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qdbapiConfig.cmake
  INSTALL_DESTINATION ${QDBAPI_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qdbapiConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qdbapiConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/qdbapiConfigVersion.cmake
  DESTINATION ${QDBAPI_CMAKE_DIR} COMPONENT library)

if(WIN32)
  if(QDB_MSVC_IMPORT_LIBRARY)
    install(FILES ${QDB_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT library)
  endif()
  install(FILES ${QDB_DLL_DEBUG_FILE} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)

  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QDBAPI_ARCH win32)
  else()
    set(QDBAPI_ARCH win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME qdbapi)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME qdbapi-${PROJECT_VERSION}-${QDBAPI_ARCH})
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL library)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

# The pkg-config file finds the prefix from its own place, so that an
# install with `cmake --install --prefix DIR` is correct wherever DIR is.
file(RELATIVE_PATH QDBAPI_PC_TO_PREFIX /prefix/${QDBAPI_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" QDBAPI_PC_TO_PREFIX "${QDBAPI_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qdbapi.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qdbapi.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qdbapi.pc DESTINATION ${QDBAPI_PKGCONFIG_DIR}
  COMPONENT library)
