# bash completion for klimp and klimp32: the file first, then option letters.
_klimp() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local letters="C A M B S E"
  [[ ${COMP_WORDS[0]##*/} == klimp ]] && letters+=" W K"
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  case $prev in
    /[SsEeWw] | -[SsEeWw]) return ;;  # a value follows
  esac
  local lead=/ opts=() l
  [[ $cur == -* ]] && lead=-
  for l in $letters; do opts+=("$lead$l"); done
  COMPREPLY=($(compgen -W "${opts[*]}" -- "$cur"))
}
complete -F _klimp klimp klimp32
