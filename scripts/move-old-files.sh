#!/usr/bin/env bash
# Moves the user's files that an earlier build kept beside the program into the per-user folder.
#   move-old-files.sh OLD_FOLDER USER_FOLDER
# It may be stopped at any point and run again: each file lands under a temporary name and is renamed,
# the settings are written already naming the new folder, and the old Zov.ini, which makes the old
# folder the user's, is removed last. A file the user's folder already holds with other contents stops
# the move before anything changes.
set -euo pipefail
umask 077
export LC_ALL=C # the settings are Windows-1252 bytes, whatever the locale
old=${1:?old folder} user=${2:?user folder}
resources="$(cd "$(dirname "$0")/.." && pwd)/resources"
shopt -s nullglob dotglob

# The folders compare with links resolved: a HOME reached through a link names the same place twice.
[ -f "$old/Zov.ini" ] || exit 0
old_real=$(realpath -m -- "$old")
[ "$old_real" != "$(realpath -m -- "$user")" ] || exit 0

# Zov.ini's lines that name the old folder name the user's folder instead; the rest stays byte for byte.
rewrite_settings() {
  local line cr key value slash end
  while true; do
    # A last line without its line end keeps it off.
    end=$'\n'
    IFS= read -r line || end=""
    [ -n "$end$line" ] || break
    cr=""
    [[ "$line" == *$'\r' ]] && cr=$'\r' && line=${line%$'\r'}
    key=${line%%,*} value=${line#*,}
    key=${key^^}
    if [[ "$line" == *,* && "$value" == /* && ("$key" == DATAPATH || "$key" == SHAREDDATAPATH) ]] &&
      [ "$(realpath -m -- "$value")" = "$old_real" ]; then
      slash=""
      [[ "$value" == */ ]] && slash=/
      line="${line%%,*},$user$slash"
    fi
    printf '%s%s%s' "$line" "$cr" "$end"
    [ -n "$end" ] || break
  done <"$old/Zov.ini"
}

# The user's files and folders below the old folder (names relative to it, folders ending in "/", NUL
# after each): the programs, the build's copies of the resources and its word lists stay.
list_files() {
  local entry name
  for entry in "$old"/*; do
    name=${entry##*/}
    case "$name" in Zov2 | ZovConvert | Zov.ini) continue ;; esac
    [ -e "$resources/$name" ] && continue
    if [ "$name" = Dict ]; then
      [ -f "$entry/Custom.txt" ] && printf '%s\0' Dict/Custom.txt
      continue
    fi
    (cd "$old" && find "$name" \( -type d -printf '%p/\0' \) -o -printf '%p\0')
  done
}

# True when the destination is missing or already holds the same bytes or is a folder where one goes
# (a move cut short).
free_or_same() {
  [ ! -e "${2%/}" ] && [ ! -L "${2%/}" ] && return 0
  [[ "$1" == */ ]] && { [ -d "$2" ] && [ ! -L "${2%/}" ]; } && return 0
  [[ "$1" != */ ]] && [ -f "$2" ] && cmp -s -- "$1" "$2"
}

# Puts SOURCE at DEST unless it is there already: a hard link where both share a file system, else a
# synced copy renamed into place. The source goes only once DEST is whole and synced.
move_file() {
  local source=$1 dest=$2 dir=${2%/*}
  local temp="$dir/.${2##*/}.moving"
  mkdir -p -- "$dir"
  if [ ! -e "$dest" ] && ! ln -P -- "$source" "$dest" 2>/dev/null; then
    rm -f -- "$temp"
    cp -P --preserve=timestamps -- "$source" "$temp"
    sync -- "$temp"
    mv -f -T -- "$temp" "$dest"
  fi
  sync -- "$dir"
  rm -f -- "$source" "$temp"
}

mapfile -d '' files < <(list_files)
clashes=()
free_or_same <(rewrite_settings) "$user/Zov.ini" || clashes+=(Zov.ini)
for file in "${files[@]}"; do
  free_or_same "$old/$file" "$user/$file" || clashes+=("$file")
done
if [ ${#clashes[@]} -gt 0 ]; then
  for file in "${clashes[@]}"; do
    echo "run.sh: $user/$file already exists, so $old/$file was not moved there." >&2
  done
  echo "run.sh: Keep the copy you want and move the other one out of the way, then start run.sh again." \
    "Nothing was moved this time." >&2
  exit 1
fi

mkdir -p -- "$user"
chmod 700 -- "$user"
settings_temp="$user/.Zov.ini.moving"
if [ ! -e "$user/Zov.ini" ]; then
  rewrite_settings >"$settings_temp"
  sync -- "$settings_temp"
  mv -f -T -- "$settings_temp" "$user/Zov.ini"
  sync -- "$user"
fi
rm -f -- "$settings_temp"
shown=""
for file in "${files[@]}"; do
  if [[ "$file" == */ ]]; then
    mkdir -p -- "$user/$file"
  else
    move_file "$old/$file" "$user/$file"
  fi
  [ "${file%%/*}" = "$shown" ] || echo "run.sh: moved ${file%%/*} to $user"
  shown=${file%%/*}
done
# Folders emptied by the move go too, except the build's word lists' folder.
for entry in "$old"/*/; do
  name=${entry%/}
  name=${name##*/}
  [ -e "$resources/$name" ] || [ "$name" = Dict ] || find "$old/$name" -depth -type d -empty -delete
done
rm -f -- "$old/Zov.ini"
sync -- "$old"
echo "run.sh: moved Zov.ini to $user; the settings that named $old name $user now"
