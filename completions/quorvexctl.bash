# SPDX-License-Identifier: MIT
# bash completion for quorvexctl

_quorvexctl() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local commands="status pause resume toggle next previous preset rotate reload --help --version"
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$current")
    return
  fi
  COMPREPLY=()
  case ${COMP_WORDS[1]} in
    preset)
      ((COMP_CWORD == 2)) || return
      # The presets the daemon knows, custom ones from the configuration included. Not
      # compgen -W: it would expand $(...) in a preset name taken from the configuration.
      local name
      while IFS= read -r name; do
        [[ $name == "$current"* ]] && COMPREPLY+=("$name")
      done < <(quorvex --list-presets 2>/dev/null)
      ;;
    status)
      ((COMP_CWORD == 2)) && mapfile -t COMPREPLY < <(compgen -W "--json" -- "$current")
      ;;
  esac
}

complete -F _quorvexctl quorvexctl
