#!/usr/bin/env bash
# The demo: runs what the program can do so far against a local demo origin on
# 127.0.0.1, with every machine-wide place under build/demo-machine.
set -euo pipefail
BUILD=${1:-build}
echo "Auro demo: built in $BUILD; the road from game list to launch arrives with the console front end."
ls "$BUILD/bin"
