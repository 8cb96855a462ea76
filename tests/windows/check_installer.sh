#!/usr/bin/env bash
# Installs orbantis-setup.exe silently in a Wine prefix, first for all users, then for
# the current user, and checks what each installation writes and what its removal
# leaves behind.
#
# Usage: tests/windows/check_installer.sh BUILD
#
# BUILD holds orbantis-setup.exe (packaging/windows/orbantis.nsi built with the real
# orbantis.exe). The environment names the prefix:
#   WINEPREFIX          a prepared prefix (wineboot done; a running wineserver makes
#                       each step fast) in which ORBANTIS is neither installed nor
#                       registered
#   WINE                the wine program (default: wine)
#   WINEDLLOVERRIDES    default "mscoree,mshtml=" (no Mono or Gecko prompts)
#   WINEDEBUG           default "-all"
#
# For each mode: the installer ends with status 0; its Add/Remove Programs entry (HKLM
# or HKCU) names the folder, which is the mode's default place and holds the files; the
# class root of that mode (HKLM\Software\Classes or HKCU\Software\Classes) has the
# ProgID, its CLSID, the class's ProgID, LocalServer32 (the installed orbantis.exe) and
# TypeLib keys, and the type library's own key and interfaces; the other root has no
# ProgID. Then the uninstaller ends with status 0, and the folder, the entry and every
# key above are gone from both roots.
#
# The identifiers are read, not written here: the CLSID from the ProgID's CLSID key, the
# type library's from the class's TypeLib key, the interfaces from the keys that name
# that library.
#
# One line per check, "ok ..." or "FAIL ..."; the last line is "N passed, M failed".
# Exit status: 0 all passed, 1 a check failed, 2 it could not run.
set -uo pipefail

readonly PROG_ID=ORBANTIS.KELMORA
readonly UNINSTALL_KEY='Software\Microsoft\Windows\CurrentVersion\Uninstall\ORBANTIS'
readonly GUID='^\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}$'

if [[ $# -ne 1 ]]; then
  sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0" >&2
  exit 2
fi
setup="$1/orbantis-setup.exe"
if [[ ! -f $setup ]]; then
  echo "check_installer.sh: no $setup" >&2
  exit 2
fi
if [[ -z ${WINEPREFIX:-} || ! -d $WINEPREFIX/drive_c ]]; then
  echo "check_installer.sh: WINEPREFIX must name a prepared Wine prefix" >&2
  exit 2
fi
wine=${WINE:-wine}
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES-mscoree,mshtml=}" WINEDEBUG="${WINEDEBUG--all}"

work="$(mktemp -d /tmp/orbantis-installer-XXXXXX)"
trap 'rm -rf "$work"' EXIT
work_windows=$("$wine" winepath -w "$work" 2>/dev/null | tr -d '\r')

passed=0
failed=0
ok() { echo "ok $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
check() { # check CONDITION-STATUS TEXT [WHY]
  if (($1 == 0)); then ok "$2"; else fail "$2${3:+: $3}"; fi
}

# reg_value KEY [NAME]: prints the data of the key's default value (or of NAME);
# fails when the key or the value is missing. reg.exe prints
# "    NAME    REG_SZ    DATA" with CR LF.
reg_value() {
  local out
  if [[ $# -eq 2 ]]; then
    out=$("$wine" reg query "$1" /v "$2" 2>/dev/null) || return 1
  else
    out=$("$wine" reg query "$1" /ve 2>/dev/null) || return 1
  fi
  out=$(printf '%s\n' "$out" | tr -d '\r' | sed -n 's/^    .*    REG_[A-Z_]*    //p' | head -n 1)
  printf '%s\n' "$out"
}
# reg_key KEY [/reg:32]: the key exists (in the view of 32-bit programs with /reg:32).
reg_key() { "$wine" reg query "$@" >/dev/null 2>&1; }

# interfaces ROOT LIBID: the interface ids whose TypeLib key names LIBID. An export is
# read, not reg query /s: printing the thousands of keys of HKLM takes wine seconds.
interfaces() {
  rm -f "$work/interfaces.reg"
  "$wine" reg export "$1\\Software\\Classes\\Interface" "$work_windows\\interfaces.reg" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$work/interfaces.reg" | tr -d '\r' |
    awk -v lib="$2" '
      /^\[/ { key = toupper($0); next }
      index(toupper($0), "@=\"" toupper(lib) "\"") == 1 && key ~ /\\TYPELIB\]$/ {
        n = split(key, part, "\\"); print part[n - 1]
      }'
}

# unix_path WINDOWS-PATH
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }

# The program of a LocalServer32 command line: quoted, or up to the first blank.
command_program() {
  local line=$1
  if [[ $line == \"* ]]; then
    line=${line#\"}
    printf '%s' "${line%%\"*}"
  else
    printf '%s' "${line%% *}"
  fi
}

# --------------------------------------------------------------- a clean prefix first

for root in HKLM HKCU; do
  if reg_key "$root\\Software\\Classes\\$PROG_ID" || reg_key "$root\\$UNINSTALL_KEY"; then
    echo "check_installer.sh: $PROG_ID or the ORBANTIS entry is already in $root of $WINEPREFIX;" \
      "this check needs a prefix without them (uninstall, or orbantis.exe /UnregServer[PerUser])" >&2
    echo "$passed passed, 1 failed"
    exit 2
  fi
done

program_files=$(reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion' ProgramFilesDir)
local_appdata=$(reg_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' 'Local AppData')

# --------------------------------------------------------------- a till holding the server

# servers: the COM servers running in this prefix.
servers() {
  local pid
  for pid in $(pgrep -f 'orbantis\.exe'); do
    # A process that ended meanwhile has no environment to read.
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}

# refused_while_serving NAME DIR FOLDER: with a script holding an object of the installed
# server, the uninstaller (a copy run with _?=) and the installer end with status 2 and
# leave the installation as it was; once the script lets go, the server ends.
refused_while_serving() {
  local name=$1 dir=$2 folder=$3 holder status short
  cat >"$work/hold.vbs" <<'VBS'
Set fp = CreateObject("ORBANTIS.KELMORA")
Set fso = CreateObject("Scripting.FileSystemObject")
fso.CreateTextFile(WScript.Arguments(0)).Close
Do While Not fso.FileExists(WScript.Arguments(1))
  WScript.Sleep 100
Loop
Set fp = Nothing
VBS
  rm -f "$work/held" "$work/release"
  "$wine" cscript //nologo "$work_windows\\hold.vbs" "$work_windows\\held" "$work_windows\\release" \
    >"$work/hold.out" 2>&1 &
  holder=$!
  for _ in $(seq 600); do [[ -e $work/held ]] && break; sleep 0.1; done
  if [[ ! -e $work/held ]]; then
    fail "$name: a script holds an object of the installed server: $(tr -d '\r' <"$work/hold.out")"
    touch "$work/release"
    wait "$holder"
    return
  fi
  short=$("$wine" winepath -s "$folder" 2>/dev/null | tr -d '\r')
  mkdir -p "$work/serving"
  cp "$dir/uninstall.exe" "$work/serving/uninstall.exe"
  "$wine" "$work/serving/uninstall.exe" /S "_?=${short:-$folder}" >/dev/null 2>&1
  status=$?
  [[ $status == 2 && -f $dir/orbantis.exe && -f $dir/uninstall.exe ]] && reg_key "$root\\$UNINSTALL_KEY"
  check $? "$name: the uninstaller refuses while the server serves a till (status 2), and removes nothing" \
    "status $status"
  "$wine" "$setup" /S /AllUsers >/dev/null 2>&1
  status=$?
  ((status == 2))
  check $? "$name: the installer refuses to replace a serving server (status 2)" "status $status"
  touch "$work/release"
  wait "$holder"
  for _ in $(seq 600); do [[ -z $(servers) ]] && break; sleep 0.1; done
  [[ -z $(servers) ]]
  check $? "$name: the server ends once the till let go"
}

# --------------------------------------------------------------- one mode

# run_mode NAME SWITCH ROOT OTHER-ROOT EXPECTED-FOLDER MENU-KEY MENU-VALUE (the
# Shell Folders value that names the mode's Start menu programs)
run_mode() {
  local name=$1 switch=$2 root=$3 other=$4 expected=$5 menu_key=$6 menu_value=$7
  local classes="$root\\Software\\Classes"
  local status folder dir clsid server libid file iids iid

  echo "== $name: orbantis-setup.exe /S $switch"
  "$wine" "$setup" /S "$switch" >"$work/setup.out" 2>&1
  status=$?
  check "$status" "$name: the installer ends with status 0" "status $status"

  folder=$(reg_value "$root\\$UNINSTALL_KEY" InstallLocation)
  if [[ -z $folder ]]; then
    fail "$name: Add/Remove Programs entry in $root with InstallLocation"
    return
  fi
  ok "$name: Add/Remove Programs entry in $root with InstallLocation $folder"
  [[ $(reg_value "$root\\$UNINSTALL_KEY" DisplayName) == ORBANTIS &&
    $(reg_value "$root\\$UNINSTALL_KEY" UninstallString) == *uninstall.exe* ]]
  check $? "$name: the entry has DisplayName ORBANTIS and an UninstallString"
  [[ -n $expected && $(lower "$folder") == "$(lower "$expected")" ]]
  check $? "$name: installed in $expected" "in $folder"

  dir=$(unix_path "$folder")
  local missing=()
  for file in orbantis.exe orbantis-cli.exe uninstall.exe README.txt LICENSE.txt examples/receipt.vbs \
    examples/whole_receipt.vbs sdk/ORBANTIS.tlb sdk/ORBANTIS.idl sdk/ORBANTIS.h sdk/ORBANTIS_i.c; do
    [[ -n $dir && -s $dir/$file ]] || missing+=("$file")
  done
  check ${#missing[@]} "$name: the folder holds the server, the client, the uninstaller, the texts, the examples" \
    "and the type library with its C++ header: missing ${missing[*]}"
  [[ $(head -n 1 "$dir/LICENSE.txt" 2>/dev/null) == "ORBANTIS: licence and notices" ]] &&
    ! grep -q '^Format:\|D-Bus' "$dir/LICENSE.txt" && grep -q 'orbantis-cli --com 5 status' "$dir/README.txt" 2>/dev/null
  check $? "$name: the licence is plain text and the README is the Windows one"
  [[ $(head -c 4 "$dir/sdk/ORBANTIS.tlb" 2>/dev/null) == MSFT ]] && grep -q 'IKELMORA' "$dir/sdk/ORBANTIS.h" 2>/dev/null
  check $? "$name: sdk\\ORBANTIS.tlb is a type library and ORBANTIS.h declares IKELMORA"

  # The icon: the first group icon of the installed server, which the entry, the Start
  # menu and the tray use.
  [[ $(reg_value "$root\\$UNINSTALL_KEY" DisplayIcon) == *'\orbantis.exe,0' ]] &&
    wrestool -l --type=14 "$dir/orbantis.exe" 2>/dev/null | grep -q 'type=group_icon'
  check $? "$name: DisplayIcon names orbantis.exe,0, which carries an icon"

  # The Start menu of the mode: the README, the examples, the server and the uninstaller.
  local menu links=()
  menu=$(unix_path "$(reg_value "$menu_key" "$menu_value")\\ORBANTIS")
  for file in "ORBANTIS README" "ORBANTIS examples" "ORBANTIS server" "Uninstall ORBANTIS"; do
    [[ -n $menu && -s $menu/$file.lnk ]] || links+=("$file")
  done
  check ${#links[@]} "$name: the Start menu has the README, the examples, the server and the uninstaller" \
    "missing in ${menu:-?}: ${links[*]}"

  # Under Wine a class registered for one user alone cannot be started: the client
  # must say what to do instead of sending the user round to register it again.
  if [[ $root == HKCU ]]; then
    (cd "$work" && timeout 120 "$wine" "$dir/orbantis-cli.exe" --no-connect GetLastErrorCode \
      >"$work/peruser.out" 2>"$work/peruser.err")
    status=$?
    if ((status == 0)); then
      ok "$name: a per-user class starts under this Wine"
    else
      tr -d '\r' <"$work/peruser.err" | tr '\n' ' ' | grep -q 'registered for you alone, and Wine starts only a server registered for all users.*orbantis.exe /RegServer'
      check $? "$name: the client says a per-user class cannot be started under Wine, and what to do" \
        "$(tr -d '\r' <"$work/peruser.err")"
    fi
  fi

  clsid=$(reg_value "$classes\\$PROG_ID\\CLSID")
  [[ $clsid =~ $GUID ]]
  check $? "$name: $classes\\$PROG_ID\\CLSID names the class ($clsid)"
  if ! [[ $clsid =~ $GUID ]]; then return; fi
  reg_key "$classes\\CLSID\\$clsid"
  check $? "$name: $classes\\CLSID\\$clsid"
  [[ $(reg_value "$classes\\CLSID\\$clsid\\ProgID") == "$PROG_ID" ]]
  check $? "$name: the class's ProgID is $PROG_ID"

  server=$(reg_value "$classes\\CLSID\\$clsid\\LocalServer32")
  file=$(unix_path "$(command_program "$server")")
  [[ -n $file && -n $dir && $file -ef $dir/orbantis.exe ]]
  check $? "$name: LocalServer32 starts the installed orbantis.exe ($server)" "it names $file"

  libid=$(reg_value "$classes\\CLSID\\$clsid\\TypeLib")
  [[ $libid =~ $GUID ]]
  check $? "$name: the class's TypeLib names the type library ($libid)"
  if [[ $libid =~ $GUID ]]; then
    if reg_key "$classes\\TypeLib\\$libid"; then
      "$wine" reg query "$classes\\TypeLib\\$libid" /s 2>/dev/null | tr -d '\r' | grep -qi 'orbantis\.exe'
      check $? "$name: $classes\\TypeLib\\$libid points at orbantis.exe"
    elif reg_key "$other\\Software\\Classes\\TypeLib\\$libid"; then
      fail "$name: $classes\\TypeLib\\$libid: the type library went to $other instead"
    else
      fail "$name: $classes\\TypeLib\\$libid"
    fi
    iids=$( (interfaces "$root" "$libid"; interfaces "$other" "$libid") | sort -u | tr '\n' ' ')
    [[ -n $iids ]]
    check $? "$name: the type library's interfaces are registered (${iids% })"
  fi

  # 32-bit tills look in their own view of the classes.
  reg_key "$classes\\CLSID\\$clsid\\LocalServer32" /reg:32 && reg_key "$classes\\$PROG_ID\\CLSID" /reg:32 &&
    reg_key "$classes\\TypeLib\\$libid\\1.0\\0\\win32" /reg:32
  check $? "$name: the class, its ProgID and a type library for 32-bit programs are in their view too"

  ! reg_key "$other\\Software\\Classes\\$PROG_ID"
  check $? "$name: nothing of $PROG_ID in $other"

  # The Application event log's source: only an install for all users may write it.
  local event_source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\ORBANTIS'
  if [[ $root == HKLM ]]; then
    file=$(unix_path "$(reg_value "$event_source" EventMessageFile)")
    [[ -n $file && -n $dir && $file -ef $dir/orbantis.exe ]]
    check $? "$name: the event source ORBANTIS takes its messages from the installed orbantis.exe" "it names $file"
  fi

  # A till holding an object: the installer and the uninstaller refuse to touch the
  # running server's files, and say why; nothing is removed. (Only for all users: Wine
  # starts no server registered for one user.)
  if [[ $root == HKLM ]]; then
    refused_while_serving "$name" "$dir" "$folder"
  fi

  # The uninstaller copies itself to %TEMP% and returns at once; run such a copy
  # ourselves with _?= and wait for it. _?= takes the rest of the line unquoted, and
  # wine quotes an argument with a blank: give the folder in its short form.
  echo "== $name: uninstall.exe /S"
  local short
  short=$("$wine" winepath -s "$folder" 2>/dev/null | tr -d '\r')
  mkdir -p "$work/$name"
  cp "$dir/uninstall.exe" "$work/$name/uninstall.exe" 2>/dev/null
  "$wine" "$work/$name/uninstall.exe" /S "_?=${short:-$folder}" >"$work/uninstall.out" 2>&1
  status=$?
  check "$status" "$name: the uninstaller ends with status 0" "status $status"

  [[ -n $dir && ! -e $dir ]]
  check $? "$name: the folder is gone" "$(ls -A "$dir" 2>/dev/null | tr '\n' ' ')left"
  ! reg_key "$root\\$UNINSTALL_KEY"
  check $? "$name: the Add/Remove Programs entry is gone"
  [[ -n $menu && ! -e $menu ]]
  check $? "$name: the Start menu folder is gone"
  local left=()
  for r in "$root" "$other"; do
    reg_key "$r\\Software\\Classes\\$PROG_ID" && left+=("$r ProgID")
    reg_key "$r\\Software\\Classes\\CLSID\\$clsid" && left+=("$r CLSID\\$clsid")
    reg_key "$r\\Software\\Classes\\$PROG_ID" /reg:32 && left+=("$r ProgID (32-bit view)")
    reg_key "$r\\Software\\Classes\\CLSID\\$clsid" /reg:32 && left+=("$r CLSID\\$clsid (32-bit view)")
    if [[ $libid =~ $GUID ]]; then
      reg_key "$r\\Software\\Classes\\TypeLib\\$libid" && left+=("$r TypeLib\\$libid")
      for iid in $iids; do
        reg_key "$r\\Software\\Classes\\Interface\\$iid" && left+=("$r Interface\\$iid")
        reg_key "$r\\Software\\Classes\\Interface\\$iid" /reg:32 && left+=("$r Interface\\$iid (32-bit view)")
      done
    fi
  done
  reg_key "$event_source" && left+=("the event source ORBANTIS")
  check ${#left[@]} "$name: no ProgID, class, type library, interface key or event source is left" "${left[*]}"
}

shell_folders='Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
run_mode "all users" /AllUsers HKLM HKCU "${program_files:+$program_files\\ORBANTIS}" \
  "HKLM\\$shell_folders" "Common Programs"
run_mode "current user" /CurrentUser HKCU HKLM "${local_appdata:+$local_appdata\\Programs\\ORBANTIS}" \
  "HKCU\\$shell_folders" Programs

echo "$passed passed, $failed failed"
((failed == 0))
