#!/usr/bin/env bash
# Packs the Linux packages with cpack (cmake/packaging.cmake) and checks
# them: each Debian package holds what its component installs and nothing
# else, each .tar.gz holds the same files as its Debian package, and the
# tools' package depends on libcups2 exactly when the tools link libcups.
# As root it then installs the Debian packages with dpkg, builds and runs
# examples/consumer against them from /usr (through the CMake package and
# through pkg-config), runs the installed tools, and removes the packages.
#   tools/test-packages.sh [BUILD_DIR]
# BUILD_DIR is a configured build with the tools; without it a release
# build is made in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    dpkg --purge qdbapi-tools libqdbapi-dev libqdbapi1 >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "test-packages: $*" >&2
  exit 1
}

build="${1:-}"
if [ -z "$build" ]; then
  build="$work/build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDB_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" >/dev/null
(cd "$build" && cpack -G "DEB;TGZ" -B "$work/packages" >/dev/null)

version=$(awk '/^#define QDBAPI_VERSION_(MAJOR|MINOR|PATCH) / { v = v sep $3; sep = "." }
               END { print v }' qdb/qdbapi/qdbapi.h)
arch=$(dpkg --print-architecture)
declare -A deb_of=([library]=libqdbapi1 [development]=libqdbapi-dev [tools]=qdbapi-tools)

# The files (not folders) of a Debian package or an archive, as paths
# below /usr.
deb_files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort; }
tgz_files() { tar -tvzf "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^[^/]*/usr/||' | sort; }

declare -A expected=(
  [library]="lib/libqdbapi.so.1 lib/libqdbapi.so.$version"
  [development]="include/qdbapi.h include/qdbapi.hpp include/qdbapi_keys.h include/qdbapi_keys.hpp
    include/qdbapi_decode.h lib/libqdbapi.so
    lib/cmake/qdbapi/qdbapiConfig.cmake lib/pkgconfig/qdbapi.pc share/doc/qdbapi/KEYS.md
    share/man/man3/QDB_AccessDrvDataBase.3 share/man/man3/qdbapi.hpp.3"
  [tools]="bin/qdbq bin/qdbc share/man/man1/qdbq.1 share/man/man1/qdbc.1
    share/bash-completion/completions/qdbq share/bash-completion/completions/qdbc")
for component in library development tools; do
  deb="$work/packages/${deb_of[$component]}_${version}_$arch.deb"
  tgz="$work/packages/qdbapi-$version-Linux-$component.tar.gz"
  [ -f "$deb" ] || fail "no package $(basename "$deb")"
  [ -f "$tgz" ] || fail "no archive $(basename "$tgz")"
  files=$(deb_files "$deb")
  for f in ${expected[$component]}; do
    grep -qx "$f" <<<"$files" || fail "$(basename "$deb") lacks /usr/$f"
  done
  [ "$files" = "$(tgz_files "$tgz")" ] || fail "$(basename "$tgz") differs from $(basename "$deb")"
  echo "test-packages: $(basename "$deb"): $(wc -l <<<"$files") files;" \
    "Depends: $(dpkg-deb -f "$deb" Depends)"
done
# No file in two packages: the shared library, its headers and the tools
# each come from one package only.
all=$(for c in library development tools; do
        deb_files "$work/packages/${deb_of[$c]}_${version}_$arch.deb"; done)
[ -z "$(sort <<<"$all" | uniq -d)" ] || fail "files in more than one package: $(sort <<<"$all" | uniq -d)"

# The programs as packaged: does any of them load libcups?
tools_deb="$work/packages/qdbapi-tools_${version}_$arch.deb"
dpkg-deb -x "$tools_deb" "$work/tools-package"
depends=$(dpkg-deb -f "$tools_deb" Depends)
links_cups=0
for program in "$work/tools-package/usr/bin/"*; do
  objdump -p "$program" | grep -q 'NEEDED *libcups\.so' && links_cups=1
done
if [ "$links_cups" -eq 1 ]; then
  grep -q 'libcups2' <<<"$depends" || fail "the tools link libcups but do not depend on libcups2"
else
  ! grep -q 'libcups2' <<<"$depends" || fail "the tools depend on libcups2 but do not link it"
fi
dev_depends=$(dpkg-deb -f "$work/packages/libqdbapi-dev_${version}_$arch.deb" Depends)
[ "$dev_depends" = "libqdbapi1 (= $version)" ] || fail "libqdbapi-dev depends on '$dev_depends'"

if [ "$(id -u)" -ne 0 ]; then
  echo "test-packages: SKIPPED installing the packages with dpkg: that needs root"
  exit 0
fi
for p in libqdbapi1 libqdbapi-dev qdbapi-tools; do
  ! dpkg -s "$p" >/dev/null 2>&1 || fail "$p is installed already; remove it first"
done
installed=1
dpkg -i "$work/packages/"*.deb >/dev/null

# The CMake package from /usr, found without any prefix given.
cmake -S examples/consumer -B "$work/consumer" -G Ninja >/dev/null
found=$(awk -F= '/^qdbapi_DIR:/ { print $2 }' "$work/consumer/CMakeCache.txt")
[ "$found" = /usr/lib/cmake/qdbapi ] || fail "find_package found qdbapi in '$found'"
cmake --build "$work/consumer" >/dev/null
"$work/consumer/qdb_consumer"
"$work/consumer/qdb_cpp_consumer" >/dev/null
# pkg-config from /usr; the program runs on the installed soname alone.
flags=$(pkg-config --cflags --libs qdbapi)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Werror examples/consumer/consumer.c $flags -o "$work/consumer_pc"
"$work/consumer_pc"
ldd "$work/consumer_pc" | grep -Eq '=> (/usr)?/lib/libqdbapi\.so\.1 ' ||
  fail "the pkg-config caller does not load /usr/lib/libqdbapi.so.1"
/usr/bin/qdbq root 0x0002 >/dev/null
[ "$(/usr/bin/qdbc --version)" = "qdbc $version" ] || fail "/usr/bin/qdbc --version"
if command -v man >/dev/null; then
  man -w qdbq >/dev/null || fail "man finds no qdbq page"
fi

dpkg --purge qdbapi-tools libqdbapi-dev libqdbapi1 >/dev/null
installed=0
[ ! -e /usr/lib/libqdbapi.so.1 ] && [ ! -e /usr/include/qdbapi.h ] ||
  fail "files are left after removing the packages"
echo "test-packages: OK (installed with dpkg, consumers built from /usr, removed)"
