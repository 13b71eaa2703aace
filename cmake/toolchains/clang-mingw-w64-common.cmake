# Shared part of the clang + lld cross toolchains for MinGW-w64, which build
# the shipped DLL: clang writes CodeView debug information and lld a PDB
# beside the DLL, which Windows debuggers read. The including file sets
# QDB_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
#
# clang uses the MinGW-w64 headers and libraries and the C++ runtime of the
# -posix GCC cross compiler. Debian's clang 14 does not find that runtime
# below /usr/lib/gcc/TRIPLE/VERSION-posix, so its include and library
# folders are given here; and the runtime's thread support (winpthreads) is
# linked statically, so that nothing but the system's DLLs is imported.

# The MinGW-w64 settings (target system, search roots, Wine as emulator)
# are those of the GCC toolchains; the compilers and the link differ.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${QDB_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QDB_MINGW_TRIPLE})
find_program(CMAKE_STRIP NAMES llvm-strip llvm-strip-14 llvm-strip-15 llvm-strip-16 REQUIRED)

file(GLOB QDB_MINGW_GCC_DIRS LIST_DIRECTORIES true /usr/lib/gcc/${QDB_MINGW_TRIPLE}/*-posix)
list(SORT QDB_MINGW_GCC_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET QDB_MINGW_GCC_DIRS 0 QDB_MINGW_GCC_DIR)
set(QDB_MINGW_CXX_INCLUDE ${QDB_MINGW_GCC_DIR}/include/c++)
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  -isystem ${QDB_MINGW_CXX_INCLUDE}
  -isystem ${QDB_MINGW_CXX_INCLUDE}/${QDB_MINGW_TRIPLE}
  -isystem ${QDB_MINGW_CXX_INCLUDE}/backward)
# lld searches an archive for every undefined symbol wherever the archive
# stands on the line, so the static winpthreads can lead it. Programs carry
# the whole runtime (-static), so that they run without the toolchain's
# DLLs next to them; the DLL links the C++ runtime statically by its own
# options.
# The linker is lld 16 or newer: lld 14 numbers the export table from
# ordinal base 0 (an empty slot 0 before ordinals 1 to 6), where the DLL's
# table starts at 1.
find_program(QDB_LLD NAMES ld.lld-19 ld.lld-18 ld.lld-17 ld.lld-16 REQUIRED)
set(QDB_MINGW_LINK_FLAGS "-fuse-ld=lld --ld-path=${QDB_LLD} -L${QDB_MINGW_GCC_DIR}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QDB_MINGW_LINK_FLAGS} -static -lpthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${QDB_MINGW_LINK_FLAGS} -Wl,-Bstatic -lpthread -Wl,-Bdynamic")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")
