#!/usr/bin/env bash
# Rides the gain of the bundled example with the stand-in host and says where the result is.
set -euo pipefail
cd "$(dirname "$0")/.."
host=build/bin/zarvolint2-host
in=resources/examples/speech_uneven.flac
out=out/speech_uneven_ridden.wav
mkdir -p out
"$host" info > out/info.txt
head -n 12 out/info.txt
echo "(the whole list: out/info.txt)"
echo
"$host" render "$in" "$out" --set TargetLevel=-20 --set RangeMin=-12 --set RangeMax=12 --set Sensitivity=300 \
  --set PreDelay=150
echo
echo "ridden file: $(pwd)/$out"
