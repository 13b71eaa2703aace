# Packages made by `cpack` in a build folder, from the install components
# (qdb/qdbapi/install/install_rules.cmake, cmake/tool_install.cmake).
#
# Each component's description starts with its one-line summary.
#
# Windows: qdbapi-VERSION-win32.zip (or win64) holds the components library
# and development; qdbapi-VERSION-win32-debug.zip holds the PDB.
# Linux: one Debian package and one .tar.gz per component, installed under
# /usr: libqdbapi1 (the shared library), libqdbapi-dev (headers, link-time
# library, CMake package, pkg-config file, key reference) and qdbapi-tools
# (qdbq and qdbc with their manual pages). The packages' dependencies on
# system libraries come from dpkg-shlibdeps, so the tools' package depends
# on libcups2 exactly when the tools link it.
set(CPACK_PACKAGE_NAME qdbapi)
set(CPACK_PACKAGE_VENDOR "qdbapi project")
set(CPACK_PACKAGE_CONTACT "qdbapi project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generator_options.cmake)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QDBAPI_ARCH win32)
  else()
    set(QDBAPI_ARCH win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME qdbapi-${PROJECT_VERSION}-${QDBAPI_ARCH})
  set(CPACK_COMPONENTS_ALL library development debug)
  set(CPACK_COMPONENT_LIBRARY_GROUP release)
  set(CPACK_COMPONENT_DEVELOPMENT_GROUP release)
  set(CPACK_COMPONENT_DEBUG_GROUP debug)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  set(CPACK_ARCHIVE_RELEASE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
  set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL library development)
if(TARGET qdbq OR TARGET qdbc)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The library's package states its soname for packages built against it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libqdbapi${PROJECT_VERSION_MAJOR})
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "Printer-dependence library: keyed model facts of one inkjet printer
The shared library: answers keyed questions about the printer from a
built-in constant database.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqdbapi-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Printer-dependence library: development files
The C header, the header of named keys and settings, the C++ interface,
the link-time library, the CMake package and pkg-config file, and the key
reference.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME qdbapi-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Printer-dependence database tools
qdbc compiles and checks the database sources; qdbq queries, explains and
compares the database.")

find_program(QDB_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QDB_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the Debian packages name no library dependencies")
endif()
include(CPack)
