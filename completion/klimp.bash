# bash completion for klimp and klimp32: long options before the file or
# after it, the file, then the option letters.
_klimp() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  # Every long option in the forms it is written in: alone, with = where a
  # value follows, and with each value where they are a fixed set.
  local long="--text=raw --text=utf8 --text=ascii --text=none --encoding=sjis --encoding=utf8 --encoding=ascii
              --encoding=raw --encoding=auto --color --color=auto --color=always --color=never --squeeze
              --type=x1 --type=x2 --type=x4 --type=x8 --type=o1 --type=o2 --type=o4 --type=o8 --type=u1
              --type=u2 --type=u4 --type=u8 --type=d1 --type=d2 --type=d4 --type=d8 --type=f4 --type=f8
              --type=b1 --group=1 --group=2 --group=4 --group=8 --group=16 --endian=big --endian=little
              --width= --upper --origin= --address=hex --address=dec --address=oct --address=none --plain
              --skip= --length= --output= --depfile= --name --name= --string --align= --header --definition --embed
              --embed= --asm=defb --asm=db --asm=gas --asm=ca65 --asm=sdas --asm=motorola --incbin --incbin=
              --reverse --reverse=hex --reverse=c --reverse=asm --reverse=xxd --reverse=xxd-e --reverse=xxd-b
              --reverse=plain --reverse=hexdump --reverse=od --reverse=hexyl --at-addresses --replace --diff=
              --context= --help --version"
  local forms=" ${long//$'\n'/ } " w
  # Bash splits "--text=u" into "--text", "=" and "u".
  local opt= value=$cur
  if [[ $cur == = ]]; then
    opt=$prev value=
  elif [[ $prev == = ]]; then
    opt=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $prev == --?* ]] && _klimp_needs_value "$prev"; then
    opt=$prev
  fi
  case $opt in
    --output | --depfile | --embed | --incbin | --diff)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$value")
      return
      ;;
    --*)
      # The values from the option's forms above.
      local values=()
      for w in $long; do [[ $w == "$opt"=?* ]] && values+=("${w#*=}"); done
      ((${#values[@]})) && mapfile -t COMPREPLY < <(compgen -W "${values[*]}" -- "$value")
      return
      ;;
  esac
  # The file: after the long options that lead, with their values, or after --.
  local i=1 file=0
  while ((i < COMP_CWORD && file == 0)); do
    w=${COMP_WORDS[i]}
    if [[ $w == -- ]]; then
      file=$((i + 1))
    elif [[ $w != --?* ]]; then
      file=$i
    elif [[ ${COMP_WORDS[i+1]} == = ]]; then
      i=$((i + 3))
    elif _klimp_needs_value "$w"; then
      i=$((i + 2))
    else
      i=$((i + 1))
    fi
  done
  ((file == 0)) && file=$i
  if ((COMP_CWORD == file)); then
    if [[ $cur == --* && ${COMP_WORDS[file-1]} != -- ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$long" -- "$cur")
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
# An option with no form alone in $forms needs a value, which may be the
# next word.
_klimp_needs_value() { [[ $forms == *" $1="* && $forms != *" $1 "* ]]; }
complete -F _klimp klimp klimp32
