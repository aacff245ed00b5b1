#!/bin/bash
# Checks of what `make package` ships for Windows, on the installer and the
# .zip as a user gets them.
#
#   windows-checks.sh make-packages SCRATCH BUILD_DIR    CPack the win build, unpack the .zip
#   windows-checks.sh CHECK SCRATCH SOURCE_DIR VERSION   one check
#
# SCRATCH holds out/ (the packages), zip/ (the .zip unpacked) and work/CHECK/
# for what a check makes, such as its own wine prefix.
set -uo pipefail

check=$1
scratch=$2
failures=0
source "$(dirname "$0")/common.sh"

make_packages() {
    cpack_into "$1"
    mkdir -p "$scratch/zip" || exit 1
    local zip
    zip=$(only_file "$scratch/out/vlpcreator-*-windows-x86_64.zip") || exit 1
    only_file "$scratch/out/vlpcreator-*-windows-x86_64.exe" >/dev/null || exit 1
    (cd "$scratch/zip" && cmake -E tar xf "$zip") || exit 1
}

case $check in
make-packages)
    make_packages "$3"
    exit 0
    ;;
esac

source_dir=$3
version=$4
top=vlpcreator-$version-windows-x86_64
unpacked=$scratch/zip/$top
work=$scratch/work/$check
rm -rf "$work" && mkdir -p "$work" || exit 1

# What a Windows user gets, relative to the installation folder: the two
# programs, the README, the copyright and the example project.
expected_files() {
    printf '%s\n' README.md VLPCreator.exe copyright.txt vlptool.exe
    (cd "$source_dir" && find examples -type f)
}

check_zip_contents() {
    local expected actual
    expected=$(expected_files | LC_ALL=C sort)
    actual=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    [[ $expected == "$actual" ]] ||
        fail "the .zip holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
    cmp -s "$source_dir/README.md" "$unpacked/README.md" || fail "README.md differs from the source's"
    local program
    for program in VLPCreator.exe vlptool.exe; do
        [[ $(file -b "$unpacked/$program") == PE32+\ executable*x86-64* ]] ||
            fail "$program is not a 64-bit Windows program: $(file -b "$unpacked/$program")"
    done
    # The program file carries the icon that the Start menu and Explorer show.
    x86_64-w64-mingw32-objdump -h "$unpacked/VLPCreator.exe" | grep -q '\.rsrc' ||
        fail "VLPCreator.exe has no resources, so no icon"
}

# The DLLs every Windows that Qt 6 runs on (10 and later) has; a program that
# imports anything else (the C++ runtime, Qt, expat) would not start on a
# machine without them. The api-ms-win-* names are the system's API sets.
system_dlls=(
    api-ms-win-core-synch-l1-2-0.dll api-ms-win-core-winrt-l1-1-0.dll
    api-ms-win-core-winrt-string-l1-1-0.dll dwrite.dll shcore.dll
    advapi32.dll authz.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d3d9.dll
    d3d11.dll d3d12.dll dwmapi.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll
    msvcrt.dll mpr.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll setupapi.dll
    shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll
    ws2_32.dll wtsapi32.dll
)

check_imports_system_dlls_only() {
    local program dll imports
    for program in VLPCreator.exe vlptool.exe; do
        imports=$(x86_64-w64-mingw32-objdump -p "$unpacked/$program" | sed -n 's/^\s*DLL Name: //p' |
            tr '[:upper:]' '[:lower:]' | sort -u)
        [[ -n $imports ]] || fail "$program: objdump found no imports at all"
        echo "$program imports: $(echo $imports)"
        for dll in $imports; do
            [[ " ${system_dlls[*]} " == *" $dll "* ]] || fail "$program needs $dll, which Windows does not have"
        done
    done
}

# The shipped vlptool.exe builds the shipped example, under wine.
check_vlptool_builds_example() {
    local wine=("$source_dir/cmake/wine-run" "$work/wine")
    trap '"${wine[@]}" --stop' RETURN
    (cd "$unpacked/examples" && "${wine[@]}" ../vlptool.exe build update.xml -o "$work/example.VLP" \
        --pkg-version 1.0.0.0 --partitions partitions) || fail "vlptool.exe did not build the example"
    [[ $(head -c 3 "$work/example.VLP" 2>/dev/null) == VLP ]] || fail "the example package does not start with VLP"
}

# The registry keys and the files of a wine prefix, one per line, leaving
# out what Windows itself changes on every run (temporary files, logs).
prefix_snapshot() {
    local wine=("$@")
    (cd "${wine[1]}/drive_c" && find . | grep -v -i -e '/temp\b' -e '/temp/' -e '\.log$' | LC_ALL=C sort)
    local key
    for key in 'HKLM\Software' 'HKCU\Software'; do
        "${wine[@]}" reg query "$key" /s 2>/dev/null | tr -d '\r' | grep -i -e vlpcreator -e 'uninstall\\' |
            LC_ALL=C sort
    done
}

# The installer in silent mode (/S) on a fresh prefix: it installs the
# files, the Start-menu entry and the uninstaller; the uninstaller, silent
# too, removes all of it and leaves the prefix as it found it.
check_installer_round_trip() {
    local installer wine=("$source_dir/cmake/wine-run" "$work/wine")
    installer=$(only_file "$scratch/out/vlpcreator-*-windows-x86_64.exe") || return
    trap '"${wine[@]}" --stop' RETURN
    "${wine[@]}" --start
    prefix_snapshot "${wine[@]}" >"$work/before"

    "${wine[@]}" "$installer" /S || fail "the installer exited with $?"
    local folder="$work/wine/drive_c/Program Files/VLPCreator"
    local expected actual
    expected=$( (expected_files; echo Uninstall.exe) | LC_ALL=C sort)
    actual=$(cd "$folder" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    [[ $expected == "$actual" ]] ||
        fail "the installation folder holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
    local menu="$work/wine/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VLPCreator"
    [[ -f $menu/VLPCreator.lnk ]] || fail "no Start-menu entry VLPCreator.lnk in $menu: $(ls "$menu" 2>&1)"
    [[ -f $menu/Uninstall.lnk ]] || fail "no Start-menu entry for the uninstaller in $menu"
    "${wine[@]}" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VLPCreator' >/dev/null 2>&1 ||
        fail "Windows' list of programs has no entry for VLPCreator"
    # The installed program runs.
    [[ $("${wine[@]}" "$folder/vlptool.exe" --version 2>&1 | tr -d '\r') == "vlptool $version" ]] ||
        fail "the installed vlptool.exe does not say its version $version"

    # The uninstaller copies itself away and returns at once; the copy does
    # the work, so its end is awaited on the folder going away.
    "${wine[@]}" "$folder/Uninstall.exe" /S || fail "the uninstaller exited with $?"
    local waited=0
    while [[ -e $folder ]] && ((waited < 120)); do
        sleep 1
        waited=$((waited + 1))
    done
    [[ ! -e $folder ]] || fail "the installation folder is still there: $(cd "$folder" && find . | head)"
    prefix_snapshot "${wine[@]}" >"$work/after"
    cmp -s "$work/before" "$work/after" ||
        fail "the uninstaller left something behind:"$'\n'"$(diff "$work/before" "$work/after")"
}

case $check in
zip-contents) check_zip_contents ;;
imports-system-dlls-only) check_imports_system_dlls_only ;;
vlptool-builds-example) check_vlptool_builds_example ;;
installer-round-trip) check_installer_round_trip ;;
*)
    echo "windows-checks.sh: unknown check \"$check\"" >&2
    exit 2
    ;;
esac
((failures == 0))
