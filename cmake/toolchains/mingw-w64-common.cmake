# Shared part of the MinGW-w64 cross toolchains. The including file sets
# QDB_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
#
# The -posix compilers are used: their C++ runtime has std::thread and
# std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QDB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QDB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QDB_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${QDB_MINGW_TRIPLE}-dlltool)
set(CMAKE_OBJCOPY ${QDB_MINGW_TRIPLE}-objcopy)

# Programs carry the compiler's runtime, so that they run without the
# toolchain's DLLs next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${QDB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test programs run under Wine, through CTest and test discovery alike. Their
# tests are listed when CTest runs, so that building runs no Windows program.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
