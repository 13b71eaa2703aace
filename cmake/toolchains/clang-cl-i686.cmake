# Callers for 32-bit Windows in the MSVC convention: clang-cl and lld-link.
set(QDB_MSVC_TARGET i686-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl-common.cmake)
