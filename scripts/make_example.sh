#!/usr/bin/env bash
# Makes the bundled example: synthetic speech whose sentences sit at very different levels,
# the kind of track the gain rider is for. The committed file was made with this script
# (it needs espeak-ng and sox, which the build and the tests do not).
set -euo pipefail
out=${1:-resources/examples/speech_uneven.flac}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lines=(
  "Good evening, and welcome to the programme."
  "Tonight we speak with a guest who sits far from the microphone."
  "Now she leans in close, and the level jumps up sharply."
  "A quiet aside, almost a whisper, that is easy to miss."
  "And back to a normal speaking voice to close the show."
)
gains=(-8 -30 -3 -36 -14)   # peak level of each sentence, dBFS
parts=()
for i in "${!lines[@]}"; do
  espeak-ng -v en-gb -s 150 -w "$tmp/raw$i.wav" "${lines[$i]}"
  sox "$tmp/raw$i.wav" -r 44100 -c 1 "$tmp/norm$i.wav" norm "${gains[$i]}" pad 0 0.6
  parts+=("$tmp/norm$i.wav")
done
sox "${parts[@]}" -C 8 "$out"
soxi "$out"
