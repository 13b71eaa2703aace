# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): the archives
# unpack into one folder named after the package; a Debian package holds
# its files at their installed paths.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
