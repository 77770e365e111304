# bash completion for dravo-study
_dravo_study() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  # bash splits --format=json at the "=": the option is then the word before it.
  if [[ $cur == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD-1]}
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  fi
  case $prev in
    --format) COMPREPLY=($(compgen -W 'text json csv' -- "$cur")); return ;;
    --progress) COMPREPLY=($(compgen -W 'auto always never' -- "$cur")); return ;;
    --generator) COMPREPLY=($(compgen -W 'machine ideal' -- "$cur")); return ;;
    --output|--runs|--report) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --odds|--factor|--pairs|--detail|--seeds|--spins|--jackpots|--threads|--balls|--rotation|--yen-per-ball) return ;;
  esac
  COMPREPLY=($(compgen -W '--odds --factor --pairs --seeds --spins --jackpots --period --generator --threads
                            --format --output --runs --report --detail --cells --progress --balls --rotation --yen-per-ball
                            -h --help --version' -- "$cur"))
}
complete -o filenames -F _dravo_study dravo-study
