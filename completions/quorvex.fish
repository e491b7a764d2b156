# SPDX-License-Identifier: MIT
# fish completion for quorvex

function __quorvex_presets
    # Custom animations live in the configuration file, so ask with the --config being typed.
    set -l words (commandline -opc)
    set -l config
    for i in (seq 2 (count $words))
        switch $words[$i]
            case --config -config
                set -l next (math $i + 1)
                test $next -le (count $words); and set config --config $words[$next]
            case '--config=*' '-config=*'
                set config --config (string replace -r '^[^=]*=' '' -- $words[$i])
        end
    end
    $words[1] $config --list-presets 2>/dev/null
end

complete -c quorvex -f
complete -c quorvex -s h -l help -d 'Print the options and exit'
complete -c quorvex -l version -d 'Print the version and exit'
complete -c quorvex -l check-config -d 'Check the config (and --fps) and exit'
complete -c quorvex -l config -r -F -d 'TOML config path'
complete -c quorvex -l fps -x -d 'Animation frames per second'
complete -c quorvex -l init-config -d 'Write an example config if it does not exist'
complete -c quorvex -l list-presets -d 'List animation presets'
complete -c quorvex -l preset -x -a '(__quorvex_presets)' -d 'Animation preset'
complete -c quorvex -l preview -d 'Preview all animations in the terminal'
complete -c quorvex -l replace -d 'Replace an existing tab title daemon'
complete -c quorvex -l socket -r -F -d 'Sway IPC socket'
