# Cross build for 32-bit Windows with clang and lld, targeting MinGW-w64.
set(QDB_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw-w64-common.cmake)
