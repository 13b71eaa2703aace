# Installation of the shared library: the C header, the header of named keys
# and settings and the header-only C++ interface beside it, the key
# reference (share/doc/qdbapi/KEYS.md), libqdbapi.so with its soname and version, a CMake
# package (find_package(qdbapi) gives the imported target qdbapi::qdbapi)
# and a pkg-config file; both give the include folder of the headers.
# All of it is the component "library" (the tools are the component "tools").
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QDBAPI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qdbapi)
set(QDBAPI_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS qdbapi EXPORT qdbapiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi.h ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi.hpp
  ${CMAKE_CURRENT_SOURCE_DIR}/qdbapi_keys.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/KEYS.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT library)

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

# The pkg-config file finds the prefix from its own place, so that an
# install with `cmake --install --prefix DIR` is correct wherever DIR is.
file(RELATIVE_PATH QDBAPI_PC_TO_PREFIX /prefix/${QDBAPI_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" QDBAPI_PC_TO_PREFIX "${QDBAPI_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qdbapi.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qdbapi.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qdbapi.pc DESTINATION ${QDBAPI_PKGCONFIG_DIR}
  COMPONENT library)
