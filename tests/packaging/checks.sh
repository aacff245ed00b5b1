#!/bin/bash
# Checks of what `make package` ships, on the packages as a user gets them.
#
#   checks.sh make-packages SCRATCH BUILD_DIR       CPack the host build, unpack
#   checks.sh make-box-archive SCRATCH BUILD_DIR    CPack the ppc build, unpack
#   checks.sh CHECK SCRATCH SOURCE_DIR VERSION      one check of the unpacked files
#
# SCRATCH holds out/ (the packages), root/ (the .deb unpacked with dpkg-deb),
# tgz/ (the .tar.gz unpacked), box/ (the box-program archive unpacked) and
# work/CHECK/ for files a check writes.
set -uo pipefail

check=$1
scratch=$2
app_id=org.vlpcreator.VLPCreator
package=vlpcreator
failures=0
source "$(dirname "$0")/common.sh"

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
    if [[ $2 != "$3" ]]; then
        fail "$1: expected \"$2\", got \"$3\""
    fi
}

# expect_contains WHAT TEXT NEEDLE...: each NEEDLE appears in TEXT.
expect_contains() {
    local what=$1 text=$2 needle
    shift 2
    for needle; do
        [[ $text == *"$needle"* ]] || fail "$what: \"$needle\" is missing"
    done
}

make_packages() {
    cpack_into "$1"
    local deb tgz
    deb=$(only_file "$scratch/out/*.deb") || exit 1
    tgz=$(only_file "$scratch/out/*.tar.gz") || exit 1
    mkdir -p "$scratch/root" "$scratch/tgz"
    dpkg-deb -x "$deb" "$scratch/root" || exit 1
    tar -xzf "$tgz" -C "$scratch/tgz" || exit 1
}

make_box_archive() {
    cpack_into "$1"
    local archive
    archive=$(only_file "$scratch/out/*.tar.gz") || exit 1
    mkdir -p "$scratch/box"
    tar -xzf "$archive" -C "$scratch/box" || exit 1
}

case $check in
make-packages)
    make_packages "$3"
    exit 0
    ;;
make-box-archive)
    make_box_archive "$3"
    exit 0
    ;;
esac

source_dir=$3
version=$4
root=$scratch/root
work=$scratch/work/$check
rm -rf "$work" && mkdir -p "$work" || exit 1
deb=
if [[ $check != box-archive-* ]]; then
    deb=$(only_file "$scratch/out/*.deb") || exit 1
fi

# Every regular file under DIR, relative to it, sorted.
files_under() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

check_contents() {
    local expected
    expected=$(LC_ALL=C sort <<EOF
usr/bin/VLPCreator
usr/bin/vlptool
usr/share/applications/$app_id.desktop
usr/share/bash-completion/completions/vlptool
usr/share/doc/$package/README.md
usr/share/doc/$package/changelog.gz
usr/share/doc/$package/copyright
usr/share/doc/$package/examples/partitions/kernel.bin
usr/share/doc/$package/examples/partitions/logo.bin
usr/share/doc/$package/examples/update.xml
usr/share/icons/hicolor/16x16/apps/$app_id.png
usr/share/icons/hicolor/32x32/apps/$app_id.png
usr/share/icons/hicolor/48x48/apps/$app_id.png
usr/share/icons/hicolor/64x64/apps/$app_id.png
usr/share/icons/hicolor/128x128/apps/$app_id.png
usr/share/icons/hicolor/256x256/apps/$app_id.png
usr/share/icons/hicolor/scalable/apps/$app_id.svg
usr/share/man/man1/VLPCreator.1.gz
usr/share/man/man1/vlptool.1.gz
usr/share/man/man5/vlp.5.gz
usr/share/metainfo/$app_id.metainfo.xml
EOF
)
    expect_equal ".deb files" "$expected" "$(files_under "$root")"
    # The .tar.gz holds the same tree below its one top folder.
    local top=("$scratch"/tgz/*)
    expect_equal ".tar.gz top folders" 1 "${#top[@]}"
    expect_equal ".tar.gz files" "$expected" "$(files_under "${top[0]}")"
    local program
    for program in VLPCreator vlptool; do
        [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program is not executable"
    done
}

check_control() {
    expect_equal "Package" "$package" "$(dpkg-deb -f "$deb" Package)"
    expect_equal "Architecture" "$(dpkg --print-architecture)" "$(dpkg-deb -f "$deb" Architecture)"
    local maintainer depends description
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    [[ $maintainer =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "Maintainer \"$maintainer\" is not NAME <ADDRESS>"
    # Libraries found by dpkg-shlibdeps in the programs, and the platform
    # plugins that no linker sees.
    depends=$(dpkg-deb -f "$deb" Depends)
    local library
    for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
        [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
            fail "Depends \"$depends\" lacks $library"
    done
    description=$(dpkg-deb -f "$deb" Description)
    local lines
    mapfile -t lines <<<"$description"
    [[ -n ${lines[0]} ]] || fail "the Description has no summary"
    ((${#lines[@]} >= 2)) || fail "the Description has no long text"
}

check_versions() {
    expect_equal ".deb Version" "$version" "$(dpkg-deb -f "$deb" Version)"
    expect_equal "vlptool --version" "vlptool $version" "$("$root/usr/bin/vlptool" --version)"
    expect_equal "VLPCreator --version" "VLPCreator $version" \
        "$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/VLPCreator" --version)"
    local metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
    expect_contains "metainfo" "$(cat "$metainfo")" "<release version=\"$version\""
    expect_contains "changelog" "$(zcat "$root/usr/share/doc/$package/changelog.gz" | head -1)" \
        "$package ($version)"
    local page
    for page in man1/vlptool.1:vlptool man1/VLPCreator.1:VLPCreator man5/vlp.5:VLPCreator; do
        expect_contains "${page%%:*}" "$(zcat "$root/usr/share/man/${page%%:*}.gz" | grep '^\.TH')" \
            "${page#*:} $version"
    done
}

# desktop-file-validate prints nothing when the entry is clean: no hint either.
check_desktop_entry() {
    local entry=$root/usr/share/applications/$app_id.desktop output
    output=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
    expect_equal "desktop-file-validate output" "" "$output"
    local text
    text=$(cat "$entry")
    expect_contains "$app_id.desktop" "$text" $'\nExec=VLPCreator %f\n' $'\nIcon='"$app_id"$'\n' \
        $'\nType=Application\n'
    # The window names this entry to the desktop (setDesktopFileName), so
    # that the task switcher finds its icon: the program must carry the id.
    grep -qaF "$app_id" "$root/usr/bin/VLPCreator" || fail "VLPCreator does not name $app_id"
}

check_metainfo() {
    local metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml output
    output=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) ||
        fail "appstreamcli validate failed: $output"
    local text
    text=$(cat "$metainfo")
    expect_contains "metainfo" "$text" "<id>$app_id</id>" \
        "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
        "<binary>VLPCreator</binary>" "<binary>vlptool</binary>"
    [[ -f $root/usr/share/applications/$app_id.desktop ]] || fail "the launchable desktop entry is not shipped"
}

check_icons() {
    local size description
    for size in 16 32 48 64 128 256; do
        description=$(file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
        expect_contains "${size}x$size icon" "$description" "PNG image data, $size x $size,"
    done
    description=$(file -b "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg")
    expect_contains "scalable icon" "$description" "SVG Scalable Vector Graphics image"
}

# No error, and every warning explained in the README.
check_lintian() {
    local report
    report=$(lintian --tag-display-limit 0 "$deb" 2>"$work/stderr")
    local status=$?
    echo "$report"
    if grep -q '^E: ' <<<"$report"; then
        fail "lintian reports errors"
    elif ((status != 0)); then
        fail "lintian failed with status $status: $(cat "$work/stderr")"
    fi
    local readme tag
    readme=$(cat "$source_dir/README.md")
    for tag in $(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' <<<"$report" | sort -u); do
        [[ $readme == *"\`$tag\`"* ]] || fail "lintian warning $tag is not listed in README.md"
    done
}

# The unpacked vlptool builds the example, from the source tree and from the
# copy the package ships. The sizes and offsets are worked by hand: a 49-byte
# header, a 32-byte record head per partition, and images filled to whole
# multiples of 1024 bytes; KERNEL (6021 bytes -> 6144) comes first, then VAR
# (erase only, no data), then LOGO (1218 -> 2048). Without --partitions the
# installed program, which has no partitions folder beside it, takes the one
# beside the description and writes the same bytes.
check_vlptool_builds_example() {
    local examples
    for examples in "$source_dir/examples" "$root/usr/share/doc/$package/examples"; do
        local built=$work/example.VLP output
        rm -f "$built"
        output=$("$root/usr/bin/vlptool" build "$examples/update.xml" -o "$built" \
            --partitions "$examples/partitions" --pkg-version 1.2.3.4 2>&1) ||
            fail "vlptool build on $examples failed: $output"
        expect_equal "vlptool build on $examples" "$built: 3 records, 8337 bytes" "$output"
        # KERNEL's data at 49 + 32; LOGO's at 81 + 6144 + 32 + 32.
        cmp -s -i 81:0 -n 6021 "$built" "$examples/partitions/kernel.bin" ||
            fail "the kernel image is not at offset 81"
        cmp -s -i 6289:0 -n 1218 "$built" "$examples/partitions/logo.bin" ||
            fail "the logo image is not at offset 6289"
        expect_equal "package size" 8337 "$(stat -c %s "$built")"

        local same=$work/example-beside.VLP
        rm -f "$built" "$same"
        SOURCE_DATE_EPOCH=0 "$root/usr/bin/vlptool" build "$examples/update.xml" -o "$built" \
            --partitions "$examples/partitions" >/dev/null 2>&1 ||
            fail "vlptool build with --partitions on $examples failed"
        output=$(cd "$work" && SOURCE_DATE_EPOCH=0 "$root/usr/bin/vlptool" build \
            "$examples/update.xml" -o "$same" 2>&1) ||
            fail "vlptool build without --partitions on $examples failed: $output"
        cmp -s "$built" "$same" ||
            fail "the partitions folder beside $examples/update.xml was not the one used"
    done
}

# render_page PAGE WIDTH: the page as man shows it at WIDTH columns, as plain
# text; man's and groff's warnings go to $work/PAGE.WIDTH.stderr.
render_page() {
    local page=$1 width=$2
    LC_ALL=C MANWIDTH=$width man --warnings -l "$root/usr/share/man/$page.gz" \
        2>"$work/${page##*/}.$width.stderr" | col -bx
}

# The options in the Options part of a --help text (vlptool's subcommands,
# VLPCreator), short and long, one per line.
help_options() {
    sed -n '/^Options:/,/^$/p' | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[ ,]*//' |
        sort -u
}

# section_of TEXT HEADING: the lines of a rendered page from the subsection
# whose heading starts with HEADING to the next heading.
section_of() {
    awk -v heading="$2" '
        index($0, "   " heading) == 1 { inside = 1; print; next }
        inside && (/^   [^ ]/ || /^[^ ]/) { exit }
        inside { print }' <<<"$1"
}

# Each page renders without a warning from man or groff at 80 and at 200
# columns, and each page names every option its program's --help lists:
# vlptool's in the section of its subcommand, so the page and the program
# cannot drift apart.
# The sections of each program's page, between DESCRIPTION and EXIT STATUS.
declare -A page_sections=([vlptool.1]="COMMANDS,THE UPDATE DESCRIPTION" [VLPCreator.1]="OPTIONS")

check_man_pages() {
    local page width text
    for page in man1/vlptool.1 man1/VLPCreator.1 man5/vlp.5; do
        for width in 80 200; do
            text=$(render_page "$page" "$width")
            [[ -n $text ]] || fail "man -l $page.gz rendered nothing"
            [[ ! -s $work/${page##*/}.$width.stderr ]] ||
                fail "man -l $page.gz at $width columns: $(cat "$work/${page##*/}.$width.stderr")"
        done
        local sections
        sections=$(zcat "$root/usr/share/man/$page.gz" | sed -n 's/^\.SH "*\([^"]*\)"*$/\1/p' | paste -sd,)
        if [[ $page == man1/* ]]; then
            expect_equal "$page sections" \
                "NAME,SYNOPSIS,DESCRIPTION,${page_sections[${page#man1/}]},EXIT STATUS,ENVIRONMENT,FILES,EXAMPLES,SEE ALSO" \
                "$sections"
        fi
        # groff itself, all warnings on, as lintian runs it.
        local groff_output
        groff_output=$(zcat "$root/usr/share/man/$page.gz" | groff -t -ww -man -Tutf8 -z 2>&1)
        expect_equal "groff -ww on $page" "" "$groff_output"
    done

    local vlptool=$root/usr/bin/vlptool option subcommand
    text=$(render_page man1/vlptool.1 200)
    expect_contains "vlptool.1 NAME" "$text" "vlptool - "
    expect_contains "vlptool.1" "$text" "vlptool build DESCRIPTION" "vlptool info PACKAGE" \
        "vlptool extract PACKAGE" "vlptool diff OLD NEW" "SOURCE_DATE_EPOCH"
    for option in $("$vlptool" --help | help_options); do
        expect_contains "vlptool.1" "$text" "$option"
    done
    for subcommand in build info extract diff; do
        local section
        section=$(section_of "$text" "vlptool $subcommand ")
        [[ -n $section ]] || fail "vlptool.1 has no section for vlptool $subcommand"
        for option in $("$vlptool" "$subcommand" --help | help_options); do
            # -h and --help are told once for every command.
            [[ $option == -h || $option == --help ]] && continue
            expect_contains "vlptool.1, vlptool $subcommand" "$section" "$option"
        done
    done

    text=$(render_page man1/VLPCreator.1 200)
    expect_contains "VLPCreator.1 NAME" "$text" "VLPCreator - "
    for option in $(QT_QPA_PLATFORM=offscreen "$root/usr/bin/VLPCreator" --help | help_options); do
        expect_contains "VLPCreator.1" "$text" "$option"
    done

    # The format page gives every field with its offset, and every rule that
    # info checks by the name its JSON output uses.
    text=$(render_page man5/vlp.5 200)
    expect_contains "vlp.5 NAME" "$text" "vlp - "
    local field
    for field in "0 3 Magic" "3 2 Checksum" "5 4 RecordCount" "9 4 PackageVersion" \
        "13 1 PackageOption1" "14 1 PackageOption2" "15 4 FirstRecord" "19 30 Filler" \
        "R + 0 4 NextRecord" "R + 4 1 MemoryType" "R + 5 4 Address" "R + 9 4 Length" \
        "R + 13 1 Command" "R + 14 4 Version" "R + 18 4 Limit" "R + 22 1 Compressed" \
        "R + 23 1 Scrambled" "R + 24 4 DataOffset" "R + 28 4 DataLength" "R + 32 n Data"; do
        expect_contains "vlp.5 fields" "$(tr -s ' ' <<<"$text")" " $field "
    done
    local check
    for check in header magic checksum first-record chain-outside chain-loop record-count \
        memory-type command data-offset data-alignment data-length data-outside placement file-end; do
        expect_contains "vlp.5 rules" "$text" "       $check"
    done
}

completion=
# complete_words WORD...: what the completion offers for the last WORD, sorted,
# in a folder holding update.xml, notes.txt, old.VLP, new.vlp and parts/.
complete_words() {
    (cd "$work/project" && bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$0"
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _vlptool vlptool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " "
    ' "$completion" "$@" 2>/dev/null)
}

check_bash_completion() {
    completion=$root/usr/share/bash-completion/completions/vlptool
    local output
    output=$(bash --norc --noprofile -c \
        'source /usr/share/bash-completion/bash_completion && source "$0" && complete -p vlptool' \
        "$completion" 2>&1)
    expect_equal "loading the completion" "complete -F _vlptool vlptool" "$output"

    mkdir -p "$work/project/parts" && touch "$work/project/"{update.xml,notes.txt,old.VLP,new.vlp}
    # expected | the words typed, the last one being completed
    local rows=(
        "build diff extract info|vlptool|"
        "info|vlptool|i"
        "--help --version|vlptool|-"
        "--force --help --output --partitions --pkg-version --strict|vlptool|build|-"
        "--partitions --pkg-version|vlptool|build|--p"
        "--help --json|vlptool|info|--"
        "--directory --force --help|vlptool|extract|-"
        "--all --help --json|vlptool|diff|-"
        # file arguments: descriptions for build, packages for info and
        # extract and -o, folders for --partitions and -d
        "parts update.xml|vlptool|build|"
        "new.vlp old.VLP parts|vlptool|info|"
        "new.vlp old.VLP parts|vlptool|extract|"
        "new.vlp old.VLP parts|vlptool|diff|"
        "new.vlp old.VLP parts|vlptool|diff|old.VLP|"
        "new.vlp old.VLP parts|vlptool|build|update.xml|-o|"
        "parts|vlptool|build|update.xml|--partitions|"
        "parts|vlptool|extract|old.VLP|-d|"
        "|vlptool|build|update.xml|--pkg-version|"
    )
    local row expected words
    for row in "${rows[@]}"; do
        expected=${row%%|*}
        # A trailing separator stands for the empty word being completed.
        IFS='|' read -ra words <<<"${row#*|}"
        [[ $row == *'|' ]] && words+=("")
        expect_equal "completing \"${words[*]}\"" "$expected" "$(complete_words "${words[@]}")"
    done

    # Every long option in the Options part of a subcommand's --help is
    # offered after "--", so an option added to vlptool cannot be forgotten
    # here. (The help's closing usage lines name every subcommand's options.)
    local subcommand option offered
    for subcommand in build info extract diff; do
        offered=" $(complete_words vlptool "$subcommand" --) "
        for option in $("$root/usr/bin/vlptool" "$subcommand" --help | sed -n '/^Options:/,/^$/p' |
            grep -o -- '--[a-z][a-z-]*' | sort -u); do
            [[ $offered == *" $option "* ]] ||
                fail "completing \"vlptool $subcommand --\" does not offer $option"
        done
    done
}

check_box_archive_contents() {
    local top=vlpcreator-box-programs-$version-powerpc
    local archive
    archive=$(only_file "$scratch/out/$top.tar.gz") || exit 1
    expect_equal "box archive files" "$(printf '%s\n' "$top/README" "$top/print-hwaddr" "$top/print-quoted")" \
        "$(tar -tzf "$archive" | grep -v '/$' | LC_ALL=C sort)"
    local program description
    for program in print-hwaddr print-quoted; do
        description=$(file -b "$scratch/box/$top/$program")
        [[ $description =~ ^ELF\ 32-bit\ MSB\ executable,\ PowerPC[^,]*,\ [^,]*,\ statically\ linked ]] ||
            fail "$program is not a static 32-bit big-endian PowerPC executable: $description"
        [[ -x $scratch/box/$top/$program ]] || fail "$program is not executable"
    done
    expect_contains "box README" "$(cat "$scratch/box/$top/README")" print-hwaddr print-quoted /tmp/buu
}

case $check in
contents) check_contents ;;
control) check_control ;;
versions) check_versions ;;
desktop-entry) check_desktop_entry ;;
metainfo) check_metainfo ;;
icons) check_icons ;;
lintian) check_lintian ;;
vlptool-builds-example) check_vlptool_builds_example ;;
man-pages) check_man_pages ;;
bash-completion) check_bash_completion ;;
box-archive-contents) check_box_archive_contents ;;
*)
    echo "checks.sh: unknown check \"$check\"" >&2
    exit 2
    ;;
esac
((failures == 0))
