#!/usr/bin/env bash
# The programs of a cross build, run under their emulator, write the same
# bytes as the native build's on the same files, in every mode.
#   tests/cross_check.sh NATIVE_BUILD_DIR CROSS_BUILD_DIR EMULATOR [ARGS...]
set -u
native=$1 cross=$2
shift 2
emulator=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c 200000 /dev/urandom > "$dir/random"
# Bytes biased to Shift-JIS lead and trail bytes, half-width katakana and
# controls, and a run of zeros to squeeze.
head -c 200000 /dev/urandom | tr '\000-\377' '\201-\237\340-\374\100-\176\200-\374\000-\037\240-\337' > "$dir/sjis"
head -c 4096 /dev/zero >> "$dir/sjis"
cp "$here/examples/sample.bin" "$dir/sample"
failed=0 compared=0
for f in random sjis sample; do
  for p in klimp32 klimp; do
    for args in "" /C /A /M "/S 100 /E 20000" --text=utf8 --text=ascii --color=always --squeeze \
                "/C --name --string" "--asm=gas --name" "--skip=-1000 --length=600" \
                "/W7 /K" /W1 "/W33 --text=utf8" "/W40 /A" "/W16 /K --color=always --text=utf8"; do
      [ "$p" = klimp32 ] && [[ $args == /W* ]] && continue
      # shellcheck disable=SC2086
      "$native/$p" "$dir/$f" $args > "$dir/want" 2>&1
      # shellcheck disable=SC2086
      "${emulator[@]}" "$cross/$p" "$dir/$f" $args > "$dir/got" 2>&1
      compared=$((compared + 1))
      if ! cmp -s "$dir/want" "$dir/got"; then
        echo "differs: $p $f $args"
        failed=1
      fi
    done
    # And read back by the other build.
    "$native/$p" "$dir/$f" > "$dir/dump"
    "${emulator[@]}" "$cross/$p" "$dir/dump" --reverse > "$dir/got"
    compared=$((compared + 1))
    cmp -s "$dir/$f" "$dir/got" || { echo "differs: $p --reverse of $f"; failed=1; }
  done
done
echo "cross check: $compared runs compared, $([ $failed = 0 ] && echo all the same || echo some differ)"
exit $failed
