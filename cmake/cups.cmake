# libcups, for the tools' and tests' PWG facts and the PPD read-back (never
# for the library itself): the interface target qdb_cups, defining
# QDB_HAVE_CUPS, when the build machine has it (cups-config, as Debian ships
# no pkg-config file for it).
if(NOT WIN32 AND NOT TARGET qdb_cups)
  find_program(QDB_CUPS_CONFIG cups-config)
  if(QDB_CUPS_CONFIG)
    execute_process(COMMAND ${QDB_CUPS_CONFIG} --cflags OUTPUT_VARIABLE qdb_cups_cflags
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${QDB_CUPS_CONFIG} --libs OUTPUT_VARIABLE qdb_cups_libs
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(qdb_cups_cflags UNIX_COMMAND "${qdb_cups_cflags}")
    separate_arguments(qdb_cups_libs UNIX_COMMAND "${qdb_cups_libs}")
    add_library(qdb_cups INTERFACE)
    target_compile_options(qdb_cups INTERFACE ${qdb_cups_cflags})
    target_link_libraries(qdb_cups INTERFACE ${qdb_cups_libs})
    target_compile_definitions(qdb_cups INTERFACE QDB_HAVE_CUPS=1)
  else()
    message(STATUS "libcups not found (no cups-config): qdbc skips the PWG media-name checks "
      "against libcups, and qdbq export ppd refuses (it takes its size names from libcups)")
  endif()
endif()
