#!/usr/bin/env bash
# The bash completion: what it offers for a few command lines, exactly.
set -u
completion=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
touch 'space name.bin' plain.bin
mkdir sub
source "$completion"
failed=0
# complete WORDS...: the offers for the last word, one per line, sorted.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _klimp
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() {
  local want=$1 got
  shift
  got=$(complete_line "$@")
  if [ "$got" != "$want" ]; then
    printf 'completing %s\n  want: %q\n  got:  %q\n' "$*" "$want" "$got"
    failed=1
  fi
}
expect $'space name.bin' klimp32 'spa'
expect $'plain.bin\nspace name.bin\nsub' klimp32 ''
expect $'/A\n/B\n/C\n/E\n/M\n/S' klimp32 f.bin /
expect $'/s' klimp32 f.bin /s
expect $'/c' klimp32 f.bin /c
expect $'-C' klimp32 f.bin -C
expect $'/K' klimp f.bin /K
expect $'/w' klimp f.bin /w
expect '' klimp32 f.bin /W
expect '' klimp32 f.bin /S ''
expect '' klimp f.bin -w ''
expect $'--text=ascii\n--text=none\n--text=raw\n--text=utf8' klimp32 f.bin --te
expect $'--color\n--color=always\n--color=auto\n--color=never\n--context=' klimp f.bin --co
expect $'--squeeze' klimp32 f.bin /C --sq
# Long options before the file, with their values, and the file after them
# or after --.
expect $'--reverse\n--reverse=asm\n--reverse=c\n--reverse=hex\n--reverse=hexdump\n--reverse=hexyl\n--reverse=od\n--reverse=plain\n--reverse=xxd\n--reverse=xxd-b\n--reverse=xxd-e' klimp32 --rev
expect $'plain.bin\nspace name.bin\nsub' klimp32 --reverse ''
expect $'plain.bin\nspace name.bin\nsub' klimp32 f.bin --diff = ''
expect '' klimp32 --skip ''
expect $'plain.bin\nspace name.bin\nsub' klimp32 --skip 16 --length = 8 ''
expect $'--squeeze' klimp32 --text = raw --sq
expect $'/A\n/B\n/C\n/E\n/M\n/S' klimp32 --squeeze f.bin /
expect '' klimp32 -- --
expect $'plain.bin' klimp32 -- pl
expect $'ascii\nnone\nraw\nutf8' klimp32 f.bin --text ''
expect $'space name.bin' klimp32 f.bin --output spa
expect $'utf8' klimp32 f.bin --text = u
expect $'ascii\nnone\nraw\nutf8' klimp32 f.bin --text =
expect $'always\nauto' klimp32 f.bin --color = a
expect $'--reverse\n--reverse=asm\n--reverse=c\n--reverse=hex\n--reverse=hexdump\n--reverse=hexyl\n--reverse=od\n--reverse=plain\n--reverse=xxd\n--reverse=xxd-b\n--reverse=xxd-e' klimp32 d.txt --rev
expect $'hex\nhexdump\nhexyl' klimp32 d.txt --reverse = he
expect $'--at-addresses' klimp d.txt --reverse --at
expect $'--encoding=ascii\n--encoding=auto\n--encoding=raw\n--encoding=sjis\n--encoding=utf8' klimp32 f.bin --enc
expect $'ascii\nauto\nraw\nsjis\nutf8' klimp32 f.bin --encoding =
expect $'--skip=' klimp32 f.bin --sk
expect $'gas' klimp32 f.bin --asm = g
exit $failed
