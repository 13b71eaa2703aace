# Callers for 64-bit Windows in the MSVC convention: clang-cl and lld-link.
set(QDB_MSVC_TARGET x86_64-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl-common.cmake)
