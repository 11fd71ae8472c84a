#!/usr/bin/env bash
# Runs the README's command-line examples as written, one after the other in
# one shell, against the simulated devices their first lines start, with the
# programs of the build first on PATH. Two things differ from a user's shell:
# /tmp/nolvane becomes a private directory, so that runs side by side do not
# meet, and the line that stops the simulated devices (kill) runs last. Every
# example must end with exit status 0, the stop must end every simulated
# device, and scripts/run.sh must build every program the examples run.
# usage: readme-examples.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)
readme=$source_dir/README.md

work=$(mktemp -d)
pids_file=$work/pids
touch "$pids_file"
cleanup() {
    # What the examples left running (a device they failed to stop): the
    # examples run in a process group of their own, which is ended whole.
    if [ -s "$work/group" ]; then
        kill -- "-$(cat "$work/group")" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The code lines of the section "Command line" (up to the next section of its
# level) that are commands: the examples' output and documents are not.
mapfile -t lines < <(awk '
    /^## / { inside = ($0 == "## Command line") }
    inside && /^    / {
        line = substr($0, 5)
        if (line ~ /^(mkdir|export|kill|nolvane-[a-z]+) /) { print line }
    }' "$readme")
if [ "${#lines[@]}" -lt 10 ]; then
    echo "found only ${#lines[@]} command lines in the README's section \"Command line\"" >&2
    exit 1
fi

# Every program the examples run is built by the README's run command.
programs_line=$(grep -E '^programs=\(' "$source_dir/scripts/run.sh") || {
    echo "scripts/run.sh names no list programs=(...) of the programs it builds" >&2
    exit 1
}
for program in $(printf '%s\n' "${lines[@]}" | grep -oE '(^|[ &|;])nolvane-[a-z]+' | tr -d ' &|;' | sort -u); do
    if ! grep -qE "[( ]$program[ )]" <<<"$programs_line"; then
        echo "scripts/run.sh does not build $program, which the README's examples run" >&2
        exit 1
    fi
done

script=$work/examples.sh
{
    echo 'set -euo pipefail'
    echo "echo \$\$ >'$work/group'"
    echo "trap 'echo \"README example failed with exit status \$?: \$BASH_COMMAND\" >&2' ERR"
    echo "cd '$work'"
    stops=()
    for line in "${lines[@]}"; do
        line=${line//\/tmp\/nolvane/$work\/nolvane}
        if [[ $line == kill\ * ]]; then
            stops+=("$line")
            continue
        fi
        echo "echo '\$ ${line//\'/\'\\\'\'}'"
        echo "$line"
        # A device started in the background: note it, and wait as a user
        # would, until its link is there, before the next line uses it.
        if [[ $line =~ --link\ ([^ ]+).*\&[[:space:]]*(#.*)?$ ]]; then
            link=${BASH_REMATCH[1]}
            echo "echo \$! >>'$pids_file'"
            echo "for _ in \$(seq 100); do [ -e '$link' ] && break; sleep 0.05; done"
            echo "[ -e '$link' ] || { echo 'no simulated device at $link' >&2; exit 1; }"
        fi
    done
    if [ "${#stops[@]}" -eq 0 ]; then
        echo "echo 'the README does not say how to stop the simulated devices' >&2; exit 1"
    fi
    for line in "${stops[@]}"; do
        echo "echo '\$ $line'"
        echo "$line"
    done
} >"$script"

PATH="$build_dir:$PATH" setsid --wait bash "$script" </dev/null

# The stop ended every simulated device.
for pid in $(cat "$pids_file"); do
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the README's stop line left the simulated device $pid running" >&2
        exit 1
    fi
done
echo "ran ${#lines[@]} command lines of the README"
