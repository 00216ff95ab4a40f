# bash completion for kvr8-vdt: commands, each command's options, files where files go.
_kvr8_vdt() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "info verify build sample --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]} options=
    case $prev in
        --out) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --module | --version | --seed | --size-scale | --file-size) return ;;
    esac
    case $command in
        info) options="--json --help" ;;
        verify) options="--help" ;;
        build) options="--out --module --version --help" ;;
        sample) options="--out --seed --version --size-scale --small --file-size --help" ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --" -- "$cur"))
    elif [ "$command" = build ]; then
        COMPREPLY=($(compgen -d -- "$cur"))
    elif [ "$command" != sample ]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _kvr8_vdt kvr8-vdt
