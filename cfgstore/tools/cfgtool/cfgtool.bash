# bash completion of cfgtool: commands, options and formats, and the
# sections and keys of the FILE already named (cfgtool itself lists them).
# Installed as share/bash-completion/completions/cfgtool; stands alone (it
# needs none of bash-completion's helpers).

_cfgtool_options='-v --verbose -q --quiet -w --wait -h --help --version'
_cfgtool_commands='sections keys get show check diff set del batch update restore recover'

_cfgtool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} option=
  # bash splits "--format=sh" at "=": the option is the word before it.
  if [[ $cur == = ]]; then
    option=$prev
    cur=
  elif [[ $prev == = ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $prev == @(-w|--wait|-f|--format|--default) ]]; then
    option=$prev
  fi
  case $option in
    --format) COMPREPLY=($(compgen -W 'ini sh json lines' -- "$cur")); return ;;
    -f) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    -w | --wait | --default) COMPREPLY=(); return ;;
  esac

  # The command and its operands so far, options and their values left out.
  local -a operands=()
  local i word only_operands=
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $only_operands || $word == - || $word != -* ]]; then
      [[ $word == = ]] && { ((i++)); continue; }
      operands+=("$word")
    elif [[ $word == -- ]]; then
      only_operands=1
    elif [[ $word == @(-w|--wait|-f|--format|--default) && ${COMP_WORDS[i + 1]} != = ]]; then
      ((i++))
    fi
  done

  local command=${operands[0]}
  if [[ -z $only_operands && $cur == -* ]]; then
    local options=$_cfgtool_options
    case $command in
      get) options+=' --default=' ;;
      show) options+=' --format=' ;;
      batch) options+=' -f' ;;
      update | restore) options+=' --dry-run' ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$_cfgtool_commands" -- "$cur"))
    return
  fi
  # SECTION after FILE, KEY after SECTION, where the command takes them;
  # never from standard input ("-").
  local file=${operands[1]} section=${operands[2]}
  [[ $file == - ]] && file=/dev/null
  case "$command:${#operands[@]}" in
    keys:2 | get:2 | show:2 | set:2 | del:2)
      COMPREPLY=($(compgen -W "$(cfgtool -q sections -- "$file" 2>/dev/null)" -- "$cur"))
      ;;
    get:3 | set:3 | del:3)
      COMPREPLY=($(compgen -W "$(cfgtool -q keys -- "$file" "$section" 2>/dev/null)" -- "$cur"))
      ;;
    *)
      COMPREPLY=($(compgen -f -- "$cur"))
      ;;
  esac
}

complete -o filenames -F _cfgtool cfgtool
