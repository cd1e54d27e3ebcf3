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
# They are moved once into the user's folder, and the settings that named build/bin name it instead.
./scripts/move-old-files.sh "$bin" "$user"
exec "$bin/Zov2" "$@"
