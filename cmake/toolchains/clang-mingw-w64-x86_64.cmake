# Cross build for 64-bit Windows with clang and lld, targeting MinGW-w64.
set(QDB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw-w64-common.cmake)
