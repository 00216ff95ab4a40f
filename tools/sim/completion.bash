# bash completion for kvr8-sim: the program, its options, the values they know, files.
_kvr8_sim() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "windows mac --help --version" -- "$cur"))
        return
    fi
    case $prev in
        --vdt | --drive-fw | --script) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --drive-os) COMPREPLY=($(compgen -W "0 1" -- "$cur")); return ;;
        --write-reading) COMPREPLY=($(compgen -W "windows mac" -- "$cur")); return ;;
        --fault | --until) return ;;
    esac
    local options="--vdt --drive-fw --drive-os --card --no-card --unit2 --write-reading --fault
                   --script --until --realtime --trace --json --help --"
    case ${COMP_WORDS[1]} in
        windows) options+=" --no-ifo" ;;
        mac) options+=" --service-mode" ;;
        *) return ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -o filenames -F _kvr8_sim kvr8-sim
