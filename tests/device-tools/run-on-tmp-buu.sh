#!/bin/bash
# Runs a box program on the real /tmp/buu and checks its output and status.
# Whatever stood at /tmp/buu is moved aside first and put back afterwards,
# also when the check fails. CTest runs these under one resource lock; the
# flock below also keeps apart the runs of different build folders.
#
#   run-on-tmp-buu.sh (--input-file PATH | --input-text TEXT | --no-input)
#                     --expect TEXT --status N -- COMMAND...
#
# TEXT takes printf %b escapes (\n, \r, \0nnn).
set -u

buu=/tmp/buu
input_file= input_text= no_input=0 expect= status=
while (($#)); do
    case $1 in
    --input-file) input_file=$2; shift 2 ;;
    --input-text) input_text=$2; shift 2 ;;
    --no-input) no_input=1; shift ;;
    --expect) expect=$2; shift 2 ;;
    --status) status=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "run-on-tmp-buu.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
if (($# == 0)) || [[ -z $status ]]; then
    echo "run-on-tmp-buu.sh: give --status N and the command after --" >&2
    exit 2
fi

exec {lock}>/tmp/buu-check.lock && flock "$lock" || exit 2
work=$(mktemp -d /tmp/buu-check.XXXXXX) || exit 2
saved=0
restore() {
    # Remove only the regular file this script wrote, then put back the old one.
    if ((no_input == 0)) && [[ -f $buu && ! -L $buu ]]; then
        rm -f "$buu"
    fi
    if ((saved)); then
        if [[ -e $buu || -L $buu ]]; then
            echo "run-on-tmp-buu.sh: $buu is in the way; the previous one is kept in $work/saved-buu" >&2
            return
        fi
        mv "$work/saved-buu" "$buu"
    fi
    rm -rf "$work"
}
trap restore EXIT
trap 'exit 130' INT TERM HUP

if [[ -e $buu || -L $buu ]]; then
    mv "$buu" "$work/saved-buu" || exit 2
    saved=1
fi
if [[ -n $input_file ]]; then
    cp "$input_file" "$buu" || exit 2
elif ((no_input == 0)); then
    printf '%b' "$input_text" >"$buu" || exit 2
fi

"$@" >"$work/actual"
actual_status=$?
printf '%b' "$expect" >"$work/expected"

if [[ $actual_status != "$status" ]] || ! cmp -s "$work/expected" "$work/actual"; then
    echo "expected status $status and output:"
    od -c "$work/expected"
    echo "got status $actual_status and output:"
    od -c "$work/actual"
    exit 1
fi
echo "ok: status $actual_status, output as expected"
