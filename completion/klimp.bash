# bash completion for klimp and klimp32: the file first, then the option
# letters and the long options.
_klimp() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local long="--text=raw --text=utf8 --text=ascii --encoding=sjis --encoding=utf8
              --color --color=auto --color=always --color=never --squeeze --skip= --length= --output= --name --name= --string --align= --asm=
              --reverse --reverse=hex --reverse=c --reverse=asm --reverse=xxd --reverse=plain
              --reverse=hexdump --at-addresses --replace --help --version"
  if ((COMP_CWORD == 1)); then
    if [[ $cur == --* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
      return
    fi
    # One word per name, blanks and all; directories get their slash.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi
  case $prev in
    [/-][SsEeWw]) return ;;  # a value follows
  esac
  # Bash splits "--text=u" into "--text", "=" and "u".
  local opt=$prev value=$cur
  if [[ $cur == = ]]; then
    value=
  elif [[ $prev == = ]]; then
    opt=${COMP_WORDS[COMP_CWORD-2]}
  else
    opt=
  fi
  case $opt in
    --text) mapfile -t COMPREPLY < <(compgen -W "raw utf8 ascii" -- "$value"); return ;;
    --encoding) mapfile -t COMPREPLY < <(compgen -W "sjis utf8" -- "$value"); return ;;
    --asm) mapfile -t COMPREPLY < <(compgen -W "defb db gas ca65 sdas motorola" -- "$value"); return ;;
    --output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$value")
      return
      ;;
    --skip | --length) return ;;  # a count
    --color) mapfile -t COMPREPLY < <(compgen -W "auto always never" -- "$value"); return ;;
    --reverse) mapfile -t COMPREPLY < <(compgen -W "hex c asm xxd plain hexdump" -- "$value"); return ;;
  esac
  if [[ $cur == --* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$long" -- "$cur")
    return
  fi
  local letters="C A M B S E" lead=/ opts=() l
  [[ ${COMP_WORDS[0]##*/} == klimp ]] && letters+=" W K"
  [[ $cur == -* ]] && lead=-
  # The letters in the case the user started typing.
  [[ ${cur:1:1} == [a-z] ]] && letters=${letters,,}
  for l in $letters; do opts+=("$lead$l"); done
  mapfile -t COMPREPLY < <(compgen -W "${opts[*]}" -- "$cur")
}
complete -F _klimp klimp klimp32
