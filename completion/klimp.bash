# bash completion for klimp and klimp32: the file first, then the option
# letters and the long options.
_klimp() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  # Every long option in the forms it is written in: alone, with = where a
  # value follows, and with each value where they are a fixed set.
  local long="--text=raw --text=utf8 --text=ascii --encoding=sjis --encoding=utf8 --encoding=ascii
              --encoding=raw --encoding=auto --color --color=auto --color=always --color=never --squeeze --skip= --length= --output=
              --name --name= --string --align= --asm=defb --asm=db --asm=gas --asm=ca65 --asm=sdas
              --asm=motorola --reverse --reverse=hex --reverse=c --reverse=asm --reverse=xxd
              --reverse=plain --reverse=hexdump --at-addresses --replace --help --version"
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
  local opt= value=$cur
  if [[ $cur == = ]]; then
    opt=$prev value=
  elif [[ $prev == = ]]; then
    opt=${COMP_WORDS[COMP_CWORD-2]}
  fi
  case $opt in
    --output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$value")
      return
      ;;
    --*)
      # The values from the option's forms above.
      local values=() w
      for w in $long; do [[ $w == "$opt"=?* ]] && values+=("${w#*=}"); done
      ((${#values[@]})) && mapfile -t COMPREPLY < <(compgen -W "${values[*]}" -- "$value")
      return
      ;;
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
