#!/usr/bin/env bash
# Builds the demo game's package in FOLDER: a zip archive holding the game and
# the platform client as small programs that record that they were started,
# plus some data so that the download takes a moment.
#   make-package.sh FOLDER [DATA_MIB]
set -euo pipefail
mkdir -p "$1"; out=$(cd "$1" && pwd)
data_mib=${2:-48}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/AuroGame/data" "$out"
# The game: records its start (time, arguments, working folder) next to itself.
cat > "$work/AuroGame/AuroGame.exe" <<'GAME'
#!/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
echo "AuroGame started: args[$*] cwd[$(pwd)] nice[$(cut -d' ' -f19 /proc/$$/stat)]" >> "$here/started.log"
GAME
# The platform client: same idea.
cat > "$work/AuroGame/Zudera.exe" <<'CLIENT'
#!/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
echo "Zudera started: args[$*]" >> "$here/started.log"
CLIENT
chmod 755 "$work/AuroGame/AuroGame.exe" "$work/AuroGame/Zudera.exe"
echo "Auro demo game, version 1.0" > "$work/AuroGame/readme.txt"
head -c $((data_mib * 1024 * 1024)) /dev/urandom > "$work/AuroGame/data/world.pak"
rm -f "$out/AuroGame.zip"
(cd "$work" && zip -q -r -X -0 "$out/AuroGame.zip" AuroGame)
