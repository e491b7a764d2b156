# SPDX-License-Identifier: MIT
# bash completion for quorvex

_quorvex_presets() {
  # Custom animations live in the configuration file, so ask with the --config being typed.
  local i config=()
  for ((i = 1; i < COMP_CWORD - 1; i++)); do
    if [[ ${COMP_WORDS[i]} == --config || ${COMP_WORDS[i]} == -config ]]; then
      if [[ ${COMP_WORDS[i + 1]} == = ]]; then
        config=(--config "${COMP_WORDS[i + 2]}")
      else
        config=(--config "${COMP_WORDS[i + 1]}")
      fi
    fi
  done
  "${COMP_WORDS[0]}" "${config[@]}" --list-presets 2>/dev/null
}

_quorvex() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  # Bash splits "--preset=au" into "--preset", "=" and "au".
  if [[ $current == = ]]; then
    current=""
  elif [[ $previous == = && COMP_CWORD -ge 2 ]]; then
    previous=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  local options="--check-config --config --fps --help --init-config --list-presets --preset --preview --replace --socket --version"

  case $previous in
    --preset | -preset)
      # Not compgen -W: it would expand $(...) in a preset name taken from the configuration.
      local name
      COMPREPLY=()
      while IFS= read -r name; do
        [[ $name == "$current"* ]] && COMPREPLY+=("$name")
      done < <(_quorvex_presets)
      return
      ;;
    --config | -config | --socket | -socket)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      return
      ;;
    --fps | -fps)
      COMPREPLY=()
      return
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
}

complete -F _quorvex quorvex
