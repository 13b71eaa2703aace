#!/usr/bin/env bash
# Cross-builds the DLL and the test suites for 32-bit and 64-bit Windows with
# MinGW-w64 and runs the tests under Wine, on a Debian machine; then installs
# and packs each architecture's release and runs a caller built with clang-cl
# and lld-link against its qdbapi.lib. Installs the packages it needs (adding
# the i386 architecture for 32-bit Wine) when they are missing.
#
#   tools/test-windows.sh            build and test both architectures
#   QDBC_EXECUTABLE=path ...         use this native database compiler
#   QDB_WINDOWS_BUILD_DIR=dir ...    build below dir (default build/windows)
#
# Exits non-zero when a build fails or any test does not pass. A test counts
# as passed only when its own output says so: a 32-bit program that Wine
# cannot run may crash silently and still exit 0.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${QDB_WINDOWS_BUILD_DIR:-$source_dir/build/windows}
arches=(i686 x86_64)
jobs=$(nproc)

say() { printf '=== %s\n' "$*"; }

install_packages() {
  local needed=0
  for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix \
              i686-w64-mingw32-dlltool x86_64-w64-mingw32-dlltool wine cmake ninja g++ \
              llvm-dlltool lld-link unzip; do
    command -v "$tool" >/dev/null 2>&1 || needed=1
  done
  clang_cl >/dev/null || needed=1
  [ -f /usr/src/googletest/CMakeLists.txt ] || needed=1
  dpkg -s wine32:i386 >/dev/null 2>&1 || needed=1
  dpkg -s wine64 >/dev/null 2>&1 || needed=1
  [ "$needed" -eq 0 ] && return 0

  say "installing the cross compilers, Wine, the LLVM tools and the GoogleTest sources"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    cmake ninja-build g++ googletest \
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64 \
    wine wine64 wine32:i386 clang lld llvm unzip >/dev/null
}

# clang-cl under its plain name or Debian's versioned one.
clang_cl() {
  local name
  for name in clang-cl clang-cl-16 clang-cl-15 clang-cl-14; do
    if command -v "$name" >/dev/null 2>&1; then
      printf '%s\n' "$name"
      return 0
    fi
  done
  return 1
}

# The database compiler runs on the build machine: a native build of it
# alone, unless one is given.
native_qdbc() {
  if [ -n "${QDBC_EXECUTABLE:-}" ]; then
    printf '%s\n' "$QDBC_EXECUTABLE"
    return
  fi
  [ -f tools/qdbc/CMakeLists.txt ] || return 0
  cmake -S . -B "$build_dir/native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQDB_BUILD_TESTS=OFF -DQDB_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$build_dir/native" --target qdbc >&2
  find "$build_dir/native" -type f -name qdbc -perm -u+x | head -n 1
}

# GoogleTest from Debian's source package, cross-built and installed once
# per architecture.
build_googletest() {
  local arch=$1 prefix=$build_dir/googletest-$1
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$build_dir/googletest-build-$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$build_dir/googletest-build-$arch" >/dev/null
  cmake --install "$build_dir/googletest-build-$arch" >/dev/null
}

build_arch() {
  local arch=$1 qdbc=$2
  build_googletest "$arch"
  cmake -S . -B "$build_dir/$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DGTest_DIR="$build_dir/googletest-$arch/lib/cmake/GTest" \
    -DQDBC_EXECUTABLE="$qdbc" >/dev/null
  cmake --build "$build_dir/$arch"
}

# Reads a CTest -V log and prints one line per test: its verdict and its
# name. A test passes only when CTest saw it pass and its own output says so:
# GoogleTest's "[  PASSED  ] 1 test." (or its skip notice), or a corpus
# replay's "N passed, 0 failed". "exit-crash" marks a test whose report says
# it passed and which then died by a signal. CTest prefixes every output line
# with the test's number.
judge_log() {
  awk '
    match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) {
      split(substr($0, 1, RLENGTH), f, "#"); n = f[2] + 0
      name[n] = substr($0, RLENGTH + 1); sub(/ .*/, "", name[n])
      if ($0 ~ / Passed +[0-9.]+ sec$/) ctest[n] = "pass"
      else if ($0 ~ /Skipped/) ctest[n] = "skip"
      else if ($0 ~ /Exception/) ctest[n] = "signal"
      else ctest[n] = "fail"
      next
    }
    match($0, /^[0-9]+: /) {
      n = substr($0, 1, RLENGTH - 2) + 0; text = substr($0, RLENGTH + 1)
      if (text ~ /^\[  PASSED  \] 1 test\./ || text ~ /^[1-9][0-9]* passed, 0 failed\r?$/) said[n] = "pass"
      else if (text ~ /^\[  SKIPPED \] 1 test,/) said[n] = "skip"
      else if (text ~ /^\[  LEAK    \]/) leak[n] = 1
    }
    END {
      for (n in ctest) {
        v = "fail"
        if (leak[n]) v = "fail"
        else if (ctest[n] == said[n] && (said[n] == "pass" || said[n] == "skip")) v = said[n]
        else if (ctest[n] == "signal" && said[n] == "pass") v = "exit-crash"
        print v, name[n]
      }
    }' "$1"
}

# Runs one architecture's tests through CTest and judges them. Wine 8 now
# and then crashes a 32-bit process in its own thread teardown after the
# program has finished (SIGSEGV in ntdll); a test whose report said it
# passed and which crashed so is run once more, and must then pass cleanly.
# Any other failure is final.
run_tests() {
  local arch=$1 log=$build_dir/$1/windows-tests.log verdicts total failed crashed skipped
  ctest --test-dir "$build_dir/$arch" -j "$jobs" -V >"$log" 2>&1 || true
  verdicts=$(judge_log "$log")
  total=$(grep -c . <<<"$verdicts" || true)
  failed=$(grep -c '^fail ' <<<"$verdicts" || true)
  crashed=$(grep -c '^exit-crash ' <<<"$verdicts" || true)
  if [ "$failed" -eq 0 ] && [ "$crashed" -gt 0 ]; then
    echo "$arch: running again $crashed test(s) that Wine crashed after they passed:"
    grep '^exit-crash ' <<<"$verdicts" | sed 's/^exit-crash /  /'
    ctest --test-dir "$build_dir/$arch" --rerun-failed -V >"$log.rerun" 2>&1 || true
    failed=$(judge_log "$log.rerun" | grep -vc '^pass ' || true)
    crashed=0
    log=$log.rerun
  fi
  skipped=$(grep -c '^skip ' <<<"$verdicts" || true)
  printf '%s: %s tests, %s passed, %s skipped, %s failed\n' "$arch" "$total" \
    "$((total - skipped - failed - crashed))" "$skipped" "$((failed + crashed))"
  if [ "$total" -eq 0 ] || [ "$failed" -ne 0 ] || [ "$crashed" -ne 0 ]; then
    judge_log "$log" | grep -v '^pass \|^skip ' | sed 's/^/  not passed: /' || true
    grep -E '\[  FAILED  \] [^ ]+ \(|Failure\r?$|Expected|Which is|Value of|Actual|LEAK ' "$log" |
      head -n 80 || true
    echo "$arch: FAILED (full log: $log)"
    return 1
  fi
}

# The release of one architecture: `cmake --install` lays out bin/, lib/
# and include/, cpack packs the ZIP archive, and a C caller built the way
# the MSVC toolchain builds one (clang-cl, lld-link, no C runtime, /SAFESEH
# on 32-bit) against the archive's qdbapi.lib runs under Wine with the
# archive's DLL and must print the expected answers.
check_release() {
  local arch=$1 dir=$build_dir/$1 work=$build_dir/$1/release-check
  local target machine safeseh="" suffix4="" suffix20=""
  if [ "$arch" = i686 ]; then
    target=i686-pc-windows-msvc machine=i386 safeseh=/safeseh suffix4=@4 suffix20=@20
  else
    target=x86_64-pc-windows-msvc machine=i386:x86-64
  fi
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$dir" --prefix "$work/installed" >/dev/null
  say "$arch: installed tree"
  (cd "$work/installed" && find . -type f | sort)

  (cd "$dir" && cpack >/dev/null)
  local zip
  zip=$(find "$dir" -maxdepth 1 -name 'qdbapi-*-win[0-9][0-9].zip' | head -n 1)
  [ -n "$zip" ] || { echo "$arch: no release archive" >&2; return 1; }
  say "$arch: release archive $(basename "$zip")"
  unzip -l "$zip"
  unzip -q "$zip" -d "$work/unpacked"
  local root
  root=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  for f in bin/qdbapi.dll lib/qdbapi.lib lib/libqdbapi.dll.a include/qdbapi.h \
           include/qdbapi_keys.h include/qdbapi.hpp include/qdbapi_keys.hpp \
           include/qdbapi_decode.h KEYS.md README.md; do
    [ -f "$root/$f" ] || { echo "$arch: $f missing from the archive" >&2; return 1; }
  done
  if "$arch-w64-mingw32-objdump" -h "$root/bin/qdbapi.dll" | grep -q '\.debug_'; then
    echo "$arch: the shipped DLL carries debug sections" >&2
    return 1
  fi
  "$arch-w64-mingw32-objdump" -h "$work/installed/bin/qdbapi.dll.debug" | grep -q '\.debug_info' ||
    { echo "$arch: qdbapi.dll.debug holds no debug information" >&2; return 1; }

  # The three kernel calls of the caller, from an import library of our own:
  # no Windows SDK is needed.
  printf 'LIBRARY kernel32.dll\nEXPORTS\n    GetStdHandle%s\n    WriteFile%s\n    ExitProcess%s\n' \
    "$suffix4" "$suffix20" "$suffix4" >"$work/kernel32.def"
  llvm-dlltool -m "$machine" -d "$work/kernel32.def" -D kernel32.dll -k -l "$work/kernel32.lib"
  local cl
  cl=$(clang_cl)
  local compile=("$cl" --target="$target" /nologo /c /O2 /GS- /Zl /W4 /WX -I"$root/include"
                 /Fo"$work/caller.obj" -- "$source_dir/examples/msvc_caller/caller.c")
  say "$arch: ${compile[*]}"
  "${compile[@]}"
  local link=(lld-link /nologo $safeseh /entry:CallerMain /subsystem:console /nodefaultlib
              /out:"$work/caller.exe" "$work/caller.obj" "$root/lib/qdbapi.lib" "$work/kernel32.lib")
  say "$arch: ${link[*]}"
  "${link[@]}"
  cp "$root/bin/qdbapi.dll" "$work/"
  local answer expected
  answer=$(cd "$work" && wine caller.exe </dev/null 2>/dev/null | tr -d '\r') || {
    echo "$arch: the caller failed: $answer" >&2
    return 1
  }
  printf '%s\n' "$answer"
  expected=$'version text: 1.50\npage start for A4: 116 bytes\nout-of-family key: 1'
  [ "$answer" = "$expected" ] || { echo "$arch: the caller answered otherwise" >&2; return 1; }
  say "$arch: the clang-cl caller linked against qdbapi.lib and answered as expected"
}

# The DLL's export table and import list, as objdump shows them.
show_dll() {
  local arch=$1 dll=$build_dir/$1/bin/qdbapi.dll
  say "$arch qdbapi.dll: exports"
  "$arch-w64-mingw32-objdump" -p "$dll" | awk '
    /^The Export Tables/ { on = 1 }
    on && /^\[Ordinal\/Name Pointer\] Table/ { last = 1 }
    on { print }
    on && last && /^$/ { on = 0 }'
  say "$arch qdbapi.dll: imports"
  "$arch-w64-mingw32-objdump" -p "$dll" | awk '
    /^The Import Tables/ { on = 1 }
    on { print }
    on && /^ [0-9a-f]+\t00000000 00000000 00000000 00000000 00000000$/ { on = 0 }'
}

install_packages
mkdir -p "$build_dir"

# One Wine prefix for the run, served by one persistent wineserver, so that
# each test process starts in well under a second. The server's output goes
# nowhere: left attached, it keeps the shell waiting.
wine_root=$(mktemp -d)
export WINEPREFIX=$wine_root/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$wine_root"
}
trap stop_wine EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1

qdbc=$(native_qdbc)
[ -n "$qdbc" ] && say "database compiler: $qdbc"

result=0
for arch in "${arches[@]}"; do
  say "building for $arch"
  build_arch "$arch" "$qdbc"
done
for arch in "${arches[@]}"; do
  show_dll "$arch"
done
for arch in "${arches[@]}"; do
  say "testing $arch under Wine"
  run_tests "$arch" || result=1
done
for arch in "${arches[@]}"; do
  check_release "$arch" || result=1
done

if [ "$result" -eq 0 ]; then
  say "Windows tests passed on ${arches[*]}"
else
  say "Windows tests FAILED"
fi
exit "$result"
