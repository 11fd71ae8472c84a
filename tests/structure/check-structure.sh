#!/usr/bin/env bash
# Checks the layering of the sources and lists every offending line:
#  - each folder includes only from the folders below it
#    (app -> ui -> window -> device and history -> settings and serial,
#    device and history side by side, settings and serial side by side,
#    neither pair including the other); nothing includes the tools, and the
#    simulator includes nothing of the tool; the programs in tools/cli and
#    tools/exporter include only the core (device, history, settings, serial)
#    and their own folder;
#  - the core folders (serial, settings, device, history) and window/ use Qt Core,
#    Qt Network and Qt SerialPort headers only, no Qt Gui and no Qt Widgets;
#  - each folder builds its target in its own CMakeLists.txt, and the top
#    one names no source;
#  - each folder's library links only the libraries below it: serial Qt
#    Core, Qt Network and Qt SerialPort, settings Qt Core, device serial and
#    settings, history settings and Qt Network, window device and history, ui window and Qt
#    Widgets;
#  - ui/ and app/ reach the window's behaviour only through its model
#    (window/WindowModel.h), never through the handlers' own headers;
#  - nothing in window/ names a bitmap (BitmapId, IDB_) or a control
#    (ControlId, IDC_): the model says what a lamp or a state means and the
#    widgets pick the picture and the controls that show it;
#  - every if/else/for/while body is in braces (the rule of .clang-format);
#  - only serial/ reads the ports file's lines and the device table to say
#    where a COM number leads, and the command line's arguments are read
#    without the ports file;
#  - the words of a network failure and of the permission advice are chosen
#    in device/PortTerms.h, not by the window or the command line;
#  - the settings keys' names ("dropNr", ...) are string literals only in the
#    table of the settings fields, settings/SettingsFields.cpp, among the
#    tool's sources;
#  - every include of a project header names its folder ("folder/File.h");
#  - outside the simulator, no operating mode, drop mode, key mode or time
#    base is compared with a number: the program names them by their
#    enumerations (settings/DeviceModes.h), and only a reply's parse and a
#    command's format take the device's number;
#  - in window/, ui/ and app/ only the fields' rows (window/SettingFieldRows.cpp,
#    ui/FieldControls.h) name a single setting field (SettingField::...).
# usage: check-structure.sh SOURCE_DIR LINKS_DIR QT_HEADER_DIR
# LINKS_DIR holds a NAME.links for each folder's library, one library a line,
# written by CMake; QT_HEADER_DIR holds the QtCore, QtWidgets, ... folders.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 SOURCE_DIR LINKS_DIR QT_HEADER_DIR" >&2
    exit 2
fi
src=$1
links=$2
qt=$3
problems=()

# The folders an include may name, with the folders each source folder may
# include from. "sim", "cli" and "exporter" are tools/sim, tools/cli and
# tools/exporter as their own sources name them.
project_folders="serial settings device history window ui app tools sim cli exporter screenshot"
declare -A allowed=(
    [serial]="serial"
    [settings]="settings"
    [device]="device settings serial"
    [history]="history settings serial"
    [window]="window device history settings serial"
    [ui]="ui window device history settings serial"
    [app]="app ui window device history settings serial"
    [tools/sim]="sim"
    [tools/cli]="cli device history settings serial"
    [tools/exporter]="exporter device history settings serial"
)
# Folders whose Qt headers must come from Qt Core, Qt Network or Qt SerialPort.
core_qt_folders="serial settings device history window"

contains() {
    local word=$1 list=$2
    [[ " $list " == *" $word "* ]]
}

# The Qt module whose header folder holds HEADER ("QtCore", "QtWidgets", ...),
# empty when the header is not Qt's.
qt_module() {
    local header=$1
    case $header in
    Qt*/*)
        echo "${header%%/*}"
        return
        ;;
    esac
    local dir
    for dir in "$qt"/Qt*/; do
        if [ -e "$dir$header" ]; then
            basename "$dir"
            return
        fi
    done
}

for folder in serial settings device history window ui app tools/sim tools/cli tools/exporter; do
    [ -d "$src/$folder" ] || continue
    while IFS= read -r -d '' file; do
        relative=${file#"$src"/}
        while IFS=: read -r line text; do
            header=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")
            target=$header
            if [[ $header == ../* ]]; then
                target=$(realpath -m --relative-to="$src" "$(dirname "$file")/$header")
            fi
            if [[ $target == */* ]]; then
                top=${target%%/*}
                if contains "$top" "$project_folders" && ! contains "$top" "${allowed[$folder]}"; then
                    problems+=("$relative:$line: $text  ($folder/ may not include $top/)")
                    continue
                fi
            fi
            if [[ $text == *'<'* ]] && contains "$folder" "$core_qt_folders"; then
                module=$(qt_module "$header")
                if [ -n "$module" ] && ! contains "$module" "QtCore QtNetwork QtSerialPort"; then
                    problems+=("$relative:$line: $text  ($folder/ may use Qt Core, Qt Network and Qt SerialPort only, not $module)")
                fi
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
    done < <(find "$src/$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
done

# The handlers behind the window's model, whose headers the widgets do not
# include: an action that skipped the model would work on records the model
# no longer sees as its own.
handler_headers="ChangeIndicator ConfigurationFile Connection DispensingCommands FieldEditing
ModeSelection PortList ServicePanel SettingsTransfer StatusPoll"
handler_pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"window/($(tr -s ' \n' '|' <<<"$handler_headers" | sed 's/|$//'))\.h\""
for folder in ui app; do
    [ -d "$src/$folder" ] || continue
    while IFS=: read -r file line text; do
        problems+=("${file#"$src"/}:$line: $text  ($folder/ reaches the window's handlers through window/WindowModel.h only)")
    done < <(grep -rnE "$handler_pattern" "$src/$folder" --include='*.cpp' --include='*.h' || true)
done

# The pictures belong to the widgets; the model names what a lamp says.
while IFS=: read -r file line text; do
    problems+=("${file#"$src"/}:$line: $text  (window/ names no bitmap; the widgets pick the pictures)")
done < <(grep -rnE '\bBitmapId\b|\bIDB_' "$src/window" --include='*.cpp' --include='*.h' || true)

# So do the controls: the model tells the view in its own terms.
while IFS=: read -r file line text; do
    problems+=("${file#"$src"/}:$line: $text  (window/ names no control; the widgets map its terms onto them)")
done < <(grep -rnE '\bControlId\b|\bIDC_' "$src/window" --include='*.cpp' --include='*.h' || true)

# Where a COM number leads is the core's to say (resolveComPort, and
# listPorts for a list of every port): the ports file's lines, its problems
# and the device table are read in serial/ alone, so that the window, the
# command line and the exporter cannot each grow a rule of their own.
while IFS=: read -r file line text; do
    problems+=("${file#"$src"/}:$line: $text  (only serial/ resolves a COM number)")
done < <(grep -rnE '\b(badLineOf|badLines|serialDevicePath)\(|\.claims\(|\.mappings\b|\bPortMapping\b' \
    "$src/settings" "$src/device" "$src/history" "$src/window" "$src/ui" "$src/app" \
    "$src/tools/cli" "$src/tools/exporter" --include='*.cpp' --include='*.h' 2>/dev/null || true)
# The command line's arguments are read without touching a file; the ports
# file is read once the run has its arguments.
while IFS=: read -r file line text; do
    problems+=("${file#"$src"/}:$line: $text  (the arguments are read without the ports file)")
done < <(grep -nE '\bloadPortsFile\b' "$src/tools/cli/Arguments.cpp" /dev/null || true)

# Which words a network failure or a refused permission gets is the core's
# to say (device/PortTerms.h); the front-ends only pick their language.
while IFS=: read -r file line text; do
    problems+=("${file#"$src"/}:$line: $text  (a network failure's words are chosen in device/PortTerms.h)")
done < <(grep -rnE 'Failure::(Refused|Unreachable|HostNotFound|Timeout|NotRfc2217|LineRefused|ClosedByServer|ConnectionBroken)\b' \
    "$src/window" "$src/ui" "$src/app" "$src/tools/cli" --include='*.cpp' --include='*.h' 2>/dev/null || true)
while IFS=: read -r file line text; do
    problems+=("${file#"$src"/}:$line: $text  (the permission advice's words are chosen in device/PortTerms.h)")
done < <(grep -rnE 'PermissionAdvice::Kind::' "$src/window" "$src/ui" "$src/app" \
    --include='*.cpp' --include='*.h' 2>/dev/null || true)

# Each folder builds its own library or program in its own CMakeLists.txt;
# the top one only adds the folders, so no folder's sources are built where
# its library's links would not hold them.
for folder in serial settings device history window ui app tools/cli tools/exporter tools/sim \
    devtools/screenshot; do
    [ -f "$src/$folder/CMakeLists.txt" ] || problems+=("$folder/CMakeLists.txt: missing (each folder builds its own target)")
done
while IFS=: read -r line text; do
    problems+=("CMakeLists.txt:$line: $text  (the top CMakeLists.txt names no source; its folder's does)")
done < <(grep -nE '\.(cpp|h)\b' "$src/CMakeLists.txt" | grep -vE '^[0-9]+:[[:space:]]*#' || true)

# What a library links, compared as a set with what it may link.
check_links() {
    local target=$1 expected=$2
    local file="$links/$target.links"
    if [ ! -f "$file" ]; then
        problems+=("$file: missing (CMake writes it when it generates the build)")
        return
    fi
    local actual
    actual=$(grep -v '^[[:space:]]*$' "$file" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')
    expected=$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')
    if [ "$actual" != "$expected" ]; then
        problems+=("$target links: $actual  (expected exactly: $expected)")
    fi
}
check_links nolvane_serial "Qt6::Core Qt6::Network Qt6::SerialPort"
check_links nolvane_settings "Qt6::Core"
check_links nolvane_device "nolvane_serial nolvane_settings"
check_links nolvane_history "Qt6::Network nolvane_settings"
check_links nolvane_window "nolvane_device nolvane_history"
check_links nolvane_ui "Qt6::Widgets nolvane_window"

# Control statements whose body is not in braces (see braces.awk).
brace_folders=(serial settings device history window ui app tools devtools)
while IFS= read -r finding; do
    problems+=("$finding  (body without braces)")
done < <(
    for folder in "${brace_folders[@]}"; do
        [ -d "$src/$folder" ] || continue
        find "$src/$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
            xargs -0 -r -n 1 awk -v root="$src/" -f "$(dirname "$0")/braces.awk"
    done
)

# The settings keys' names, as the table of the settings fields spells them;
# everywhere else in the tool they come from the table. The simulator is the
# device's side of the wire and keeps its own. CliText.cpp holds the texts for
# people, whose words may be a key's name ("interval" names a drop mode), and
# so does the exporter's ProbeMetrics.cpp for its label values.
fields_table=settings/SettingsFields.cpp
key_folders=(serial settings device window ui app tools/cli tools/exporter)
key_exempt=("$fields_table" tools/cli/CliText.cpp tools/exporter/ProbeMetrics.cpp)
mapfile -t key_names < <(grep -oE '\{SettingsKey::[A-Za-z]+, "[A-Za-z]+"' "$src/$fields_table" |
    sed -E 's/.*"([A-Za-z]+)"/\1/')
if [ ${#key_names[@]} -eq 0 ]; then
    problems+=("$fields_table: no settings key names found in the table")
else
    key_pattern="\"($(
        IFS='|'
        echo "${key_names[*]}"
    ))\""
    for folder in "${key_folders[@]}"; do
        [ -d "$src/$folder" ] || continue
        while IFS= read -r -d '' file; do
            relative=${file#"$src"/}
            contains "$relative" "${key_exempt[*]}" && continue
            while IFS=: read -r line text; do
                problems+=("$relative:$line: $text  (a settings key's name outside $fields_table)")
            done < <(grep -nE "$key_pattern" "$file" | grep -vE '^[0-9]+:[[:space:]]*//' || true)
        done < <(find "$src/$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
    done
fi

# The modes by name: a comparison of a mode with a number is a rule that says
# 2 where it means the interval mode. The enumerations make the compiler
# refuse most such comparisons; this catches the ones through the device's
# number (deviceNumber(mode) == 2) or a number kept aside. The simulator is
# the device's side and keeps its numbers.
mode_folders=(serial settings device history window ui app tools/cli tools/exporter)
mode_comparison='\b([A-Za-z]*[mM]ode|timeBase)\b(\.value)?\)?[[:space:]]*(==|!=|<=|>=|<|>)[[:space:]]*-?[0-9]'
for folder in "${mode_folders[@]}"; do
    [ -d "$src/$folder" ] || continue
    while IFS=: read -r file line text; do
        problems+=("${file#"$src"/}:$line: $text  (a mode compared with a number; name it by its enumeration)")
    done < <(grep -rnE "$mode_comparison" "$src/$folder" --include='*.cpp' --include='*.h' |
        grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
done

# One row per field: a setting field's window terms (its setting, its panel,
# its refill, its controls, ...) are its rows in window/SettingFieldRows.cpp
# and ui/FieldControls.h, and everything else goes by the rows rather than
# naming one field, so that a new field is a row and a template entry.
field_rows=(window/SettingFieldRows.cpp ui/FieldControls.h)
for folder in window ui app; do
    [ -d "$src/$folder" ] || continue
    while IFS=: read -r file line text; do
        relative=${file#"$src"/}
        contains "$relative" "${field_rows[*]}" && continue
        problems+=("$relative:$line: $text  (one setting field named outside its rows, ${field_rows[*]})")
    done < <(grep -rnE '\bSettingField::[A-Z]' "$src/$folder" --include='*.cpp' --include='*.h' |
        grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
done

# One include style: a header of the project is named with its folder
# ("device/Protocol.h"), also beside the file that includes it, so that a
# header's name says where it lives wherever it is read.
include_folders=(serial settings device history window ui app tools tests bench fuzz)
for folder in "${include_folders[@]}"; do
    [ -d "$src/$folder" ] || continue
    while IFS=: read -r file line text; do
        problems+=("${file#"$src"/}:$line: $text  (an include names the header's folder)")
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]*"' "$src/$folder" \
        --include='*.cpp' --include='*.h' || true)
done

if [ ${#problems[@]} -gt 0 ]; then
    echo "The sources break the layering, the bitmap rule, the brace rule, the settings key rule, the mode rule, the field rows rule or the include style:"
    printf '  %s\n' "${problems[@]}"
    exit 1
fi
echo "Layering, link libraries, braces, settings key names, modes, field rows and include style are as they should be."
