# SPDX-License-Identifier: MIT
# fish completion for quorvexctl

set -l commands status pause resume toggle next previous preset rotate reload

complete -c quorvexctl -f
complete -c quorvexctl -s h -l help -d 'Show the help'
complete -c quorvexctl -l version -d 'Print the version'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a status -d 'Say what plays'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a pause -d 'Show the focused title without its art'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a resume -d 'Bring the art back'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a toggle -d 'Pause or resume'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a next -d 'Cross-fade to the next preset'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a previous -d 'Cross-fade to the previous preset'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a preset -d 'Play one preset until told otherwise'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a rotate -d 'Go back to the rotation'
complete -c quorvexctl -n "not __fish_seen_subcommand_from $commands" -a reload -d 'Read the configuration file again'
complete -c quorvexctl -n '__fish_seen_subcommand_from preset' -a '(quorvex --list-presets 2>/dev/null)' -d 'Preset'
complete -c quorvexctl -n '__fish_seen_subcommand_from status' -l json -d 'One JSON object for scripts'
