#!/usr/bin/env bash
# The tools' bash completion as bash-completion runs it: options from each program's --help, each
# option's values, sceneapi_inspect's commands, and only the file types each program reads.
# Arguments: the completion file, then the folders of the programs.
set -uo pipefail
completion=$(realpath "$1")
shift
for dir in "$@"; do PATH=$(realpath "$dir"):$PATH; done
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "SKIP: no bash-completion (tools/setup-debian installs it)"; exit 77; }
# shellcheck disable=SC1090
. "$framework"
# shellcheck disable=SC1090
. "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.step b.STP c.stp.gz d.iges e.igs.gz f.brep g.brp h.brp.gz note.txt model.step.txt \
    s.rdscene t.jsonl
mkdir models

failures=0
# The words offered for a command line whose last word is being completed.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _sceneapi_tools "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() { # the words, then "--", then what must be offered, "!word" for what must not
    local words=() want
    while [ "$1" != -- ]; do words+=("$1"); shift; done
    shift
    local got; got=$(offered "${words[@]}")
    for want in "$@"; do
        if [[ $want == !* ]]; then
            grep -qxF -- "${want#!}" <<<"$got" || continue
        elif grep -qxF -- "$want" <<<"$got"; then
            continue
        fi
        echo "FAIL: '${words[*]}' offers: ${got//$'\n'/ }; expected $want"
        failures=$((failures + 1))
    done
}

expect cad_export --rep -- --report
expect cad_export --su -- --surfaces
expect cad_export --surfaces "" -- mesh nurbs
expect cad_export "" -- a.step b.STP c.stp.gz d.iges e.igs.gz f.brep g.brp h.brp.gz models \
    '!note.txt' '!model.step.txt' '!s.rdscene'
expect cad_export --output-dir "" -- models '!a.step'
expect cad_export -j "" -- '!a.step'
expect sceneapi_inspect "" -- check stats gltf preview
expect sceneapi_inspect --v -- --version
expect sceneapi_inspect check "" -- s.rdscene '!a.step' '!t.jsonl'
expect sceneapi_inspect stats s.rdscene --j -- --json
expect sceneapi_inspect preview s.rdscene --s -- --size '!--json'
expect sceneapi_inspect gltf s.rdscene -o "" -- a.step s.rdscene
expect sceneapi_replay "" -- t.jsonl '!s.rdscene'
expect sceneapi_replay t.jsonl --o -- --out --overwrite
expect sceneapi_replay t.jsonl --library "" -- note.txt
expect cad_export --pre -- --preview --preview-size
[ "$failures" -eq 0 ] || exit 1
echo "completion: all offered as expected"
