# bash completion for klimp and klimp32: the file first, then option letters.
_klimp() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  if ((COMP_CWORD == 1)); then
    # One word per name, blanks and all; directories get their slash.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi
  case $prev in
    [/-][SsEeWw]) return ;;  # a value follows
  esac
  local letters="C A M B S E" lead=/ opts=() l
  [[ ${COMP_WORDS[0]##*/} == klimp ]] && letters+=" W K"
  [[ $cur == -* ]] && lead=-
  # The letters in the case the user started typing.
  [[ ${cur:1:1} == [a-z] ]] && letters=${letters,,}
  for l in $letters; do opts+=("$lead$l"); done
  mapfile -t COMPREPLY < <(compgen -W "${opts[*]}" -- "$cur")
}
complete -F _klimp klimp klimp32
