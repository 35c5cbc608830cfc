#!/usr/bin/env bash
# Rides the gain of the bundled example with the stand-in host, shows the loudness before and
# after, keeps a picture of the plug-in's window after the ride, and says where both files are.
set -euo pipefail
cd "$(dirname "$0")/.."
host=build/bin/zarvolint2-host
loudness=build/bin/zv_loudness
in=resources/examples/speech_uneven.flac
out=out/speech_uneven_ridden.wav
png=out/speech_uneven_window.png
mkdir -p out
"$host" info > out/info.txt
head -n 12 out/info.txt
echo "(the whole list: out/info.txt)"
echo
# The sentences of the example sit up to 20 dB apart: a range of +-24 dB lets the rider reach
# every one, and a pre-delay of half a second lets it see each sentence coming, so the gain is in
# place when the sentence starts; a 500 ms meter keeps it from pumping within words.
"$host" render "$in" "$out" --set TargetLevel=-20 --set RangeMin=-24 --set RangeMax=24 --set Sensitivity=500 \
  --set PreDelay=500 --editor-png "$png"
echo
echo "before: $("$loudness" "$in")"
echo "after:  $("$loudness" "$out")"
echo
echo "ridden file:          $(pwd)/$out"
echo "the window after it:  $(pwd)/$png"
