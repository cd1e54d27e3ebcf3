#!/usr/bin/env bash
# Sets up a fresh machine (packages, build) and starts the program on the user's own folder
# ($XDG_DATA_HOME/brevant), so that cleaning or re-cloning the build never touches the user's files.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh

bin="$PWD/build/bin"
data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
user="$data_home/brevant"

# An earlier build kept the user's files beside the program, which made build/bin a portable copy.
# They are moved once into the user's folder, unless that folder already has settings of its own;
# the settings that named build/bin name the user's folder instead.
if [ -f "$bin/Zov.ini" ] && [ ! -e "$user/Zov.ini" ]; then
  mkdir -p -m 700 "$user"
  chmod 700 "$user"
  shopt -s nullglob dotglob
  for entry in "$bin"/*; do
    name=$(basename "$entry")
    case "$name" in Zov2 | ZovConvert) continue ;; esac
    [ -e "resources/$name" ] && continue # copied from the sources by the build
    if [ "$name" = Dict ]; then
      # The build makes the word lists; the user's own words are theirs.
      [ -f "$entry/Custom.txt" ] || continue
      mkdir -p "$user/Dict"
      mv -n -- "$entry/Custom.txt" "$user/Dict/"
      echo "run.sh: moved Dict/Custom.txt to $user/Dict"
      continue
    fi
    mv -n -- "$entry" "$user/"
    echo "run.sh: moved $name to $user"
  done
  pattern=$(printf '%s' "$bin" | sed 's/[][\.*^$|?+(){}#]/\\&/g')
  replacement=$(printf '%s' "$user" | sed 's/[\&#]/\\&/g')
  LC_ALL=C sed -E -i "s#^(DATAPATH|SHAREDDATAPATH),$pattern(/?\r?)\$#\1,$replacement\2#I" "$user/Zov.ini"
fi
exec "$bin/Zov2" "$@"
