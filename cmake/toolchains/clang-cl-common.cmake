# Shared part of the toolchains for callers that use the MSVC toolchain's
# conventions, built here by clang-cl and linked by lld-link (the release
# check's find_package callers). The including file sets
# QDB_MSVC_TARGET and CMAKE_SYSTEM_PROCESSOR first.
#
# This machine has no Windows SDK and no MSVC C runtime: CMake's compiler
# checks stop at static libraries, and a caller names the import libraries
# it links (for example its own kernel32.lib) itself.
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_C_COMPILER NAMES clang-cl clang-cl-16 clang-cl-15 clang-cl-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${CMAKE_C_COMPILER})
set(CMAKE_C_COMPILER_TARGET ${QDB_MSVC_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${QDB_MSVC_TARGET})
find_program(CMAKE_LINKER NAMES lld-link lld-link-16 lld-link-15 lld-link-14 REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib llvm-lib-16 llvm-lib-15 llvm-lib-14 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-16 llvm-rc-15 llvm-rc-14)
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-16 llvm-mt-15 llvm-mt-14)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries every C program links")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries every C++ program links")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
