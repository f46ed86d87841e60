#!/usr/bin/env bash
# The CMake package, as a project of its own uses it (tests/consumer): its
# programs take an asset's bytes by klimp_embed(), through the package
# installed from this build (installed) or through this source tree
# (subdirectory, by FetchContent, which builds klimp32 alone and installs
# nothing of it with the project). Every folder's name has a blank. Built,
# they print the asset's bytes; the asset changed,
# the next build gives the new bytes (of the same count, without compiling
# the units that include the declarations again); a third build has nothing
# to do; and klimp32 changed, the headers are written again with the same
# bytes and nothing is compiled.
#   cmake_package_test.sh installed|subdirectory CMAKE SOURCE_DIR BUILD_DIR GENERATOR
set -euo pipefail
mode=$1 cmake=$2 source=$3 build=$4 generator=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/klimp cmake-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL ($mode, $generator): $*"
  exit 1
}
log=$work/log
if [ "$mode" = installed ]; then
  "$cmake" --install "$build" --prefix "$work/prefix" > "$log" || { cat "$log"; fail "the install"; }
  where=(-DCMAKE_PREFIX_PATH="$work/prefix")
  klimp=$work/prefix/bin/klimp32
else
  where=(-DKLIMP_SOURCE="$source")
  klimp=$work/b/_deps/klimp-build/klimp32
fi
printf 'first\0\377' > "$work/asset.bin"
mkdir "$work/sub dir"
printf 'noted' > "$work/sub dir/my Ünï--note.txt"
"$cmake" -S "$source/tests/consumer" -B "$work/b" -G "$generator" "${where[@]}" -DASSET="$work/asset.bin" \
  -DNOTE="$work/sub dir/my Ünï--note.txt" > "$log" 2>&1 || { cat "$log"; fail "configuring"; }
build() {
  "$cmake" --build "$work/b" -j4 > "$log" 2>&1 || { cat "$log"; fail "building"; }
}
prints() {
  local got
  got=$("$work/b/$1") || fail "$1 failed"
  [ "$got" = "$2" ] || fail "$1 printed '$got', not '$2'"
}
# What a build left: the times of the programs and the headers.
made=(show show_embed show_list klimp_embed/show/asset.h klimp_embed/show/asset.c klimp_embed/show_embed/asset.h
      klimp_embed/show_embed/asset.c klimp_embed/show_list/asset.bin.h)
times() { (cd "$work/b" && stat -c '%n %.9Y' "${made[@]}"); }
# The build's lines that ran the program, compiled or linked.
work_done() { grep -E 'klimp32: |Building|Linking' "$log" || true; }

build
prints show "7: 66 69 72 73 74 00 ff (7)"
prints show_embed "7: 66 69 72 73 74 00 ff (7)"
prints show_list "7: 66 69 72 73 74 00 ff (7, aligned: 1, noted)"
if [ "$mode" = installed ]; then
  # Two files of one name in one target: refused while configuring, with the way out.
  mkdir -p "$work/twice/a" "$work/twice/b"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(twice C)' 'find_package(klimp REQUIRED)' \
    'add_executable(t t.c)' 'klimp_embed(t a/x.bin)' 'klimp_embed(t b/x.bin)' > "$work/twice/CMakeLists.txt"
  ! "$cmake" -S "$work/twice" -B "$work/twice/b" "${where[@]}" > "$log" 2>&1 || fail "two files of one name configured"
  tr -s ' \n' '  ' < "$log" | grep -qF "klimp_embed: t holds x_bin (x.bin.h) already: give b/x.bin a NAME of its own" ||
    fail "two files of one name: $(cat "$log")"
fi
if [ "$mode" = subdirectory ]; then
  [ ! -e "$work/b/_deps/klimp-build/klimp" ] || fail "the 16-bit klimp was built too"
  "$cmake" --install "$work/b" --prefix "$work/consumer prefix" > "$log" 2>&1 || { cat "$log"; fail "the install"; }
  [ ! -e "$work/consumer prefix" ] || fail "the project installed $(cd "$work/consumer prefix" && find . -type f)"
fi

printf 'second' > "$work/asset.bin"
build
prints show "6: 73 65 63 6f 6e 64 (6)"
prints show_embed "6: 73 65 63 6f 6e 64 (6)"
prints show_list "6: 73 65 63 6f 6e 64 (6, aligned: 1, noted)"

# Other bytes of the same count: the headers that only declare them stay,
# and the units that include them are not compiled again.
printf 'SECOND' > "$work/asset.bin"
build
prints show "6: 53 45 43 4f 4e 44 (6)"
prints show_embed "6: 53 45 43 4f 4e 44 (6)"
prints show_list "6: 53 45 43 4f 4e 44 (6, aligned: 1, noted)"
! grep -E 'Building C object .*/(show|other)\.c\.o' "$log" || fail "a unit that includes a header was compiled again"

before=$(times)
build
[ -z "$(work_done)" ] || fail "a third build did this: $(work_done)"
if [ "$generator" = Ninja ]; then
  [ "$(cat "$log")" = "ninja: no work to do." ] || fail "a third build said: $(cat "$log")"
fi
[ "$(times)" = "$before" ] || fail "a third build changed: $(times)"

# A new klimp32: the headers are written again, the same, and left as they
# were; nothing compiled.
touch "$klimp"
build
ran=$(work_done)
[ "$ran" = "$(grep -E 'klimp32: ' "$log")" ] && [ "$(grep -c 'klimp32: ' <<< "$ran")" = 7 ] ||
  fail "after a new klimp32 the build did this: $ran"
[ "$(times)" = "$before" ] || fail "the headers were written anew: $(times)"
build
[ -z "$(work_done)" ] || fail "the next build did this: $(work_done)"
echo "ok ($mode, $generator)"
