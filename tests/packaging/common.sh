# What both packaging checks share; sourced after check, scratch and
# failures are set.

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# cpack_into BUILD_DIR: runs CPack on a build folder into $scratch/out.
cpack_into() {
    rm -rf "$scratch" && mkdir -p "$scratch/out" || exit 1
    if ! cpack --config "$1/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
        cat "$scratch/cpack.log" >&2
        echo "FAIL: cpack failed on $1" >&2
        exit 1
    fi
}

# only_file PATTERN: the one file matching PATTERN.
only_file() {
    local matches=($1)
    if ((${#matches[@]} != 1)) || [[ ! -f ${matches[0]} ]]; then
        echo "FAIL: expected one file $1, found: ${matches[*]}" >&2
        exit 1
    fi
    echo "${matches[0]}"
}
