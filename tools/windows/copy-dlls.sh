#!/usr/bin/env bash
# Copies every DLL that a Windows program needs, directly or through other
# DLLs, from the given folders into DEST. DLLs of Windows itself are left
# out; any other DLL found nowhere fails the run, because under wine (and on
# Windows) a program with a missing DLL ends before it prints anything.
#   copy-dlls.sh PROGRAM.exe DEST SEARCH_DIR...
set -euo pipefail
exe=$1
dest=$2
shift 2
dirs=("$@")

# The DLLs of the system: present on every Windows from 7 on.
system_dll() {
  case "${1,,}" in
  kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
    imm32.dll | winmm.dll | version.dll | setupapi.dll | shlwapi.dll | ws2_32.dll | crypt32.dll | \
    bcrypt.dll | secur32.dll | wldap32.dll | normaliz.dll | iphlpapi.dll | msvcrt.dll | \
    comdlg32.dll | comctl32.dll | dwmapi.dll | uxtheme.dll | hid.dll | cfgmgr32.dll | \
    api-ms-win-*.dll | ntdll.dll | rpcrt4.dll | dnsapi.dll | userenv.dll | winhttp.dll | \
    mfplat.dll | mfreadwrite.dll | mf.dll | d3d11.dll | dxgi.dll | windowscodecs.dll | \
    powrprof.dll | sapi.dll | dsound.dll | xinput1_4.dll)
    return 0
    ;;
  esac
  return 1
}

imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

declare -A seen=()
queue=("$exe")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    [ -n "$dll" ] || continue
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    system_dll "$dll" && continue
    found=
    for d in "${dirs[@]}"; do
      match=$(find "$d" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)
      if [ -n "$match" ]; then
        found=$match
        break
      fi
    done
    [ -n "$found" ] || {
      echo "copy-dlls: $(basename "$file") needs $dll, found in none of: ${dirs[*]}" >&2
      exit 1
    }
    cp "$found" "$dest/"
    queue+=("$found")
  done < <(imports "$file")
done
