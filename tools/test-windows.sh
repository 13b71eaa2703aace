#!/usr/bin/env bash
# Cross-builds the DLL and the test suites for 32-bit and 64-bit Windows and
# runs the tests under Wine, on a Debian machine. The shipped DLL is built
# by clang and lld targeting MinGW-w64 (CodeView debug information in a
# PDB); a second build with the MinGW-w64 GCC runs the same tests. Then it
# installs and packs each architecture's shipped build, checks the DLL, its
# PDB and its import libraries, and builds two find_package callers against
# each package and runs them under Wine: one in the MSVC convention
# (clang-cl, lld-link, qdbapi.lib) and one in the MinGW convention (clang,
# libqdbapi.dll.a). Installs the packages it needs (adding the i386
# architecture for 32-bit Wine) when they are missing.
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
# The shipped build (clang and lld) and the second one (GCC).
flavours=(clang gcc)
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

say() { printf '=== %s\n' "$*"; }

install_packages() {
  local needed=0
  for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix \
              i686-w64-mingw32-dlltool x86_64-w64-mingw32-dlltool wine cmake ninja g++ \
              clang clang++ llvm-dlltool llvm-strip llvm-readobj llvm-pdbutil lld-link \
              ld.lld-16 unzip; do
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
    wine wine64 wine32:i386 clang lld lld-16 llvm unzip >/dev/null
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

# The build folder and the toolchain file of a flavour and architecture.
tree_of() {
  if [ "$1" = clang ]; then printf '%s\n' "$build_dir/$2"; else printf '%s\n' "$build_dir/gcc-$2"; fi
}
toolchain_of() {
  if [ "$1" = clang ]; then
    printf '%s\n' "$source_dir/cmake/toolchains/clang-mingw-w64-$2.cmake"
  else
    printf '%s\n' "$source_dir/cmake/toolchains/mingw-w64-$2.cmake"
  fi
}

# GoogleTest from Debian's source package, cross-built and installed once
# per flavour and architecture.
build_googletest() {
  local flavour=$1 arch=$2 prefix=$build_dir/googletest-$1-$2
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$build_dir/googletest-build-$flavour-$arch" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$(toolchain_of "$flavour" "$arch")" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$build_dir/googletest-build-$flavour-$arch" -j "$jobs" >/dev/null
  cmake --install "$build_dir/googletest-build-$flavour-$arch" >/dev/null
}

build_arch() {
  local flavour=$1 arch=$2 qdbc=$3 dir
  dir=$(tree_of "$flavour" "$arch")
  build_googletest "$flavour" "$arch"
  cmake -S . -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$(toolchain_of "$flavour" "$arch")" \
    -DCMAKE_BUILD_TYPE=Release \
    -DGTest_DIR="$build_dir/googletest-$flavour-$arch/lib/cmake/GTest" \
    -DQDBC_EXECUTABLE="$qdbc" >/dev/null
  cmake --build "$dir" -j "$jobs"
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
  local arch=$1 dir=$2 log=$2/windows-tests.log verdicts total failed crashed skipped
  ctest --test-dir "$dir" -j "$jobs" -V >"$log" 2>&1 || true
  verdicts=$(judge_log "$log")
  total=$(grep -c . <<<"$verdicts" || true)
  failed=$(grep -c '^fail ' <<<"$verdicts" || true)
  crashed=$(grep -c '^exit-crash ' <<<"$verdicts" || true)
  if [ "$failed" -eq 0 ] && [ "$crashed" -gt 0 ]; then
    echo "$arch: running again $crashed test(s) that Wine crashed after they passed:"
    grep '^exit-crash ' <<<"$verdicts" | sed 's/^exit-crash /  /'
    ctest --test-dir "$dir" --rerun-failed -V >"$log.rerun" 2>&1 || true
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

# The GUID of the PDB that a DLL names, in the form llvm-pdbutil prints it:
# llvm-readobj shows the record's 16 bytes in file order, of which the
# first three fields are little-endian.
dll_pdb_guid() {
  llvm-readobj --coff-debug-directory "$1" | awk '/PDBGUID:/ {
    gsub(/[(),]/, ""); for (i = 2; i <= NF; i++) b[i - 2] = $i
    printf "{%s%s%s%s-%s%s-%s%s-%s%s-%s%s%s%s%s%s}\n", b[3], b[2], b[1], b[0], b[5], b[4],
      b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15] }'
}

# The release of one architecture: `cmake --install` lays out bin/, lib/
# and include/, cpack packs the release and the debug archive. The DLL has
# no symbol table, no DWARF and no build path, names a PDB whose GUID is
# its own, and carries the project's company and copyright; the import
# archives name no build path either. Then two callers are built against
# the unpacked release through find_package and run under Wine with its
# DLL: caller.c in the MSVC convention (clang-cl, lld-link, no C runtime,
# /SAFESEH on 32-bit) through qdbapi.lib, and examples/consumer (C and C++)
# in the MinGW convention (clang, lld) through libqdbapi.dll.a.
check_release() {
  local arch=$1 dir=$build_dir/$1 work=$build_dir/$1/release-check
  local machine suffix4="" suffix20=""
  if [ "$arch" = i686 ]; then
    machine=i386 suffix4=@4 suffix20=@20
  else
    machine=i386:x86-64
  fi
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$dir" --prefix "$work/installed" >/dev/null
  say "$arch: installed tree"
  (cd "$work/installed" && find . -type f | sort)

  (cd "$dir" && cpack >/dev/null)
  local zip debug_zip
  zip=$(find "$dir" -maxdepth 1 -name 'qdbapi-*-win[0-9][0-9].zip' | head -n 1)
  [ -n "$zip" ] || { echo "$arch: no release archive" >&2; return 1; }
  debug_zip=${zip%.zip}-debug.zip
  [ -f "$debug_zip" ] || { echo "$arch: no debug archive" >&2; return 1; }
  say "$arch: release archives $(basename "$zip") and $(basename "$debug_zip")"
  unzip -l "$zip"
  unzip -l "$debug_zip"
  unzip -q "$zip" -d "$work/unpacked"
  unzip -q "$debug_zip" -d "$work/unpacked-debug"
  local root debug_root
  root=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  debug_root=$(find "$work/unpacked-debug" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  for f in bin/qdbapi.dll lib/qdbapi.lib lib/libqdbapi.dll.a include/qdbapi.h \
           include/qdbapi_keys.h include/qdbapi.hpp include/qdbapi_keys.hpp \
           include/qdbapi_decode.h lib/cmake/qdbapi/qdbapiConfig.cmake KEYS.md README.md; do
    [ -f "$root/$f" ] || { echo "$arch: $f missing from the archive" >&2; return 1; }
  done
  [ ! -e "$root/bin/qdbapi.pdb" ] || { echo "$arch: the release archive holds the PDB" >&2; return 1; }
  [ -f "$debug_root/bin/qdbapi.pdb" ] || { echo "$arch: the debug archive holds no PDB" >&2; return 1; }

  local dll=$root/bin/qdbapi.dll headers
  headers=$(llvm-readobj --file-headers "$dll")
  say "$arch qdbapi.dll: $(stat -c %s "$dll") bytes," \
    "$(awk '/SymbolCount:/ { print $2 }' <<<"$headers") symbols"
  grep -q 'PointerToSymbolTable: 0x0$' <<<"$headers" && grep -q 'SymbolCount: 0$' <<<"$headers" ||
    { echo "$arch: the shipped DLL has a symbol table" >&2; return 1; }
  if "$arch-w64-mingw32-objdump" -h "$dll" | grep -q '\.debug_'; then
    echo "$arch: the shipped DLL carries DWARF sections" >&2
    return 1
  fi
  local f
  for f in "$dll" "$root/lib/qdbapi.lib" "$root/lib/libqdbapi.dll.a"; do
    if grep -qaF -e "$source_dir" -e "$build_dir" "$f"; then
      echo "$arch: $(basename "$f") records a build path" >&2
      return 1
    fi
  done
  say "$arch: members of the import archives"
  ar t "$root/lib/libqdbapi.dll.a" | tr '\n' ' '
  echo
  ar t "$root/lib/qdbapi.lib" | sort | uniq -c | tr '\n' ' '
  echo
  if { ar t "$root/lib/libqdbapi.dll.a" && ar t "$root/lib/qdbapi.lib"; } | grep -q /; then
    echo "$arch: an import archive member is named by a path" >&2
    return 1
  fi

  say "$arch qdbapi.pdb (llvm-pdbutil dump -summary)"
  local pdb_summary pdb_guid dll_guid
  pdb_summary=$(llvm-pdbutil dump -summary "$debug_root/bin/qdbapi.pdb")
  sed -n '/Summary/,/Has Publics/p' <<<"$pdb_summary"
  pdb_guid=$(awk '$1 == "GUID:" { print $2 }' <<<"$pdb_summary")
  dll_guid=$(dll_pdb_guid "$dll")
  llvm-readobj --coff-debug-directory "$dll" | grep -E 'TimeDateStamp|PDBGUID|PDBAge|PDBFileName'
  [ -n "$pdb_guid" ] && [ "$pdb_guid" = "$dll_guid" ] ||
    { echo "$arch: the DLL names PDB $dll_guid, the PDB is $pdb_guid" >&2; return 1; }
  say "$arch: the DLL names qdbapi.pdb with GUID $dll_guid, the PDB's own"
  for f in CompanyName LegalCopyright; do
    strings -el "$dll" | grep -qx "$f" || { echo "$arch: no $f in the version resource" >&2; return 1; }
  done

  # The three kernel calls of the MSVC caller, from an import library of
  # our own: no Windows SDK is needed.
  mkdir -p "$work/sdk"
  printf 'LIBRARY kernel32.dll\nEXPORTS\n    GetStdHandle%s\n    WriteFile%s\n    ExitProcess%s\n' \
    "$suffix4" "$suffix20" "$suffix4" >"$work/sdk/kernel32.def"
  llvm-dlltool -m "$machine" -d "$work/sdk/kernel32.def" -D kernel32.dll -k -l "$work/sdk/kernel32.lib"
  local caller=$work/msvc-caller answer expected
  cmake -S "$source_dir/examples/msvc_caller" -B "$caller" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/clang-cl-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$root" \
    -DCMAKE_EXE_LINKER_FLAGS="/libpath:$work/sdk" >/dev/null
  say "$arch: the MSVC-convention find_package caller (clang-cl, lld-link)"
  local commands
  commands=$(cmake --build "$caller" -v | grep -E 'clang-cl|lld-link' | sed 's/^\[[0-9/]*\] //')
  printf '%s\n' "$commands"
  grep -q "lld-link .* $root/lib/qdbapi.lib " <<<"$commands" ||
    { echo "$arch: the MSVC caller does not link qdbapi.lib" >&2; return 1; }
  cp "$dll" "$caller/"
  answer=$(cd "$caller" && wine qdb_msvc_caller.exe </dev/null 2>/dev/null | tr -d '\r') || {
    echo "$arch: the MSVC caller failed: $answer" >&2
    return 1
  }
  printf '%s\n' "$answer"
  expected=$'version text: 1.50\npage start for A4: 116 bytes\nout-of-family key: 1'
  [ "$answer" = "$expected" ] || { echo "$arch: the MSVC caller answered otherwise" >&2; return 1; }

  local consumer=$work/mingw-consumer
  cmake -S "$source_dir/examples/consumer" -B "$consumer" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$(toolchain_of clang "$arch")" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$root" >/dev/null
  say "$arch: the MinGW-convention find_package callers (clang, lld)"
  commands=$(cmake --build "$consumer" -v | grep -E ' -o [^ ]*\.exe ' |
             sed 's/^\[[0-9/]*\] : && //; s/ && :$//')
  printf '%s\n' "$commands"
  [ "$(grep -c " $root/lib/libqdbapi.dll.a " <<<"$commands")" -eq 2 ] ||
    { echo "$arch: the MinGW callers do not link libqdbapi.dll.a" >&2; return 1; }
  cp "$dll" "$consumer/"
  answer=$(cd "$consumer" && wine qdb_consumer.exe </dev/null 2>/dev/null | tr -d '\r') || {
    echo "$arch: the MinGW C caller failed: $answer" >&2
    return 1
  }
  printf '%s\n' "$answer"
  [ "$answer" = "database version 1.50" ] ||
    { echo "$arch: the MinGW C caller answered otherwise" >&2; return 1; }
  answer=$(cd "$consumer" && wine qdb_cpp_consumer.exe </dev/null 2>/dev/null | tr -d '\r') &&
    [ -n "$answer" ] || { echo "$arch: the MinGW C++ caller failed: $answer" >&2; return 1; }
  say "$arch: the callers of both conventions linked through find_package and answered as expected"
}

# The DLL's export table, import list, size and symbol count.
show_dll() {
  local label=$1 arch=$2 dll=$3/bin/qdbapi.dll
  say "$label qdbapi.dll: $(stat -c %s "$dll") bytes," \
    "$(llvm-readobj --file-headers "$dll" | awk '/SymbolCount:/ { print $2 }') symbols; exports"
  "$arch-w64-mingw32-objdump" -p "$dll" | awk '
    /^The Export Tables/ { on = 1 }
    on && /^\[Ordinal\/Name Pointer\] Table/ { last = 1 }
    on { print }
    on && last && /^$/ { on = 0 }'
  say "$label qdbapi.dll: imports"
  "$arch-w64-mingw32-objdump" -p "$dll" | awk '/^\tDLL Name: / { print }'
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
started=$SECONDS
for flavour in "${flavours[@]}"; do
  for arch in "${arches[@]}"; do
    say "building for $arch with $flavour"
    build_arch "$flavour" "$arch" "$qdbc"
  done
done
say "built in $((SECONDS - started)) s"
for flavour in "${flavours[@]}"; do
  for arch in "${arches[@]}"; do
    show_dll "$flavour $arch" "$arch" "$(tree_of "$flavour" "$arch")"
  done
done
for flavour in "${flavours[@]}"; do
  for arch in "${arches[@]}"; do
    say "testing $arch ($flavour build) under Wine"
    run_tests "$flavour $arch" "$(tree_of "$flavour" "$arch")" || result=1
  done
done
for arch in "${arches[@]}"; do
  check_release "$arch" || result=1
done
say "Windows suite: $((SECONDS - started)) s"

if [ "$result" -eq 0 ]; then
  say "Windows tests passed on ${arches[*]}"
else
  say "Windows tests FAILED"
fi
exit "$result"
