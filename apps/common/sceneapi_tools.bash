# Bash completion for cad_export, sceneapi_inspect and sceneapi_replay (installed under each
# name). The options, the commands and what each option's value is come from the program's own
# --help at completion time, so that the completion follows the program; the inputs' file types
# are the ones each program reads.
# shellcheck disable=SC2207  # compgen's words into COMPREPLY, as bash-completion's own do

# The value --help names after OPTION ("FILE", "DIR", "mesh|nurbs"); nothing for a flag.
# Arguments: the program, its help arguments (words: "preview --help"), the option.
# shellcheck disable=SC2086
_sceneapi_value_name() {
    local line names word
    while IFS= read -r line; do
        [[ $line =~ ^\ +- ]] || continue
        names=${line#"${line%%[! ]*}"}
        names=${names%%  *}
        for word in ${names//,/ }; do
            [[ $word == "$3" ]] || continue
            word=${names##* }
            [[ $word != -* ]] && printf '%s\n' "$word"
            return
        done
    done < <(LC_ALL=C "$1" $2 2>/dev/null)
}

# sceneapi_inspect's commands: the word after the program's name on its usage lines.
_sceneapi_inspect_commands() {
    LC_ALL=C "$1" --help 2>/dev/null |
        sed -n 's/^\(usage:\)\{0,1\} *sceneapi_inspect \([a-z][a-z]*\) .*/\2/p'
}

_sceneapi_tools() {
    local cur prev words cword split
    _init_completion -s || return
    local program=${1##*/} help=--help command="" i
    if [[ $program == sceneapi_inspect ]]; then
        for ((i = 1; i < cword; i++)); do
            [[ ${words[i]} != -* ]] && { command=${words[i]}; break; }
        done
        if [[ -z $command ]]; then
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
            else
                COMPREPLY=($(compgen -W "$(_sceneapi_inspect_commands "$1")" -- "$cur"))
            fi
            return
        fi
        help="$command --help"
    fi
    if [[ $prev == -* ]]; then
        local value
        value=$(_sceneapi_value_name "$1" "$help" "$prev")
        case $value in
            "") ;;
            DIR) _filedir -d; return ;;
            FILE | PATH) _filedir; return ;;
            *\|*) COMPREPLY=($(compgen -W "${value//|/ }" -- "$cur")); return ;;
            *) return ;; # a number, a size or a name: nothing to offer
        esac
    fi
    $split && return
    if [[ $cur == -* ]]; then
        # shellcheck disable=SC2016  # compgen expands the words itself
        COMPREPLY=($(compgen -W '$(_parse_help "$1" "$help")' -- "$cur"))
        return
    fi
    case $program in
        cad_export) _filedir '@(step|stp|iges|igs|brep|brp)?(.gz)' ;;
        sceneapi_inspect) _filedir rdscene ;;
        sceneapi_replay) _filedir jsonl ;;
    esac
} &&
    complete -F _sceneapi_tools cad_export sceneapi_inspect sceneapi_replay
