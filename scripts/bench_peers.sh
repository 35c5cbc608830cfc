#!/usr/bin/env bash
# The host program's render (defaults, float output) beside ffmpeg's dynaudnorm and loudnorm on the
# same file: about 12 minutes of stereo 48 kHz speech made from the bundled example (33 copies,
# resampled, each channel under its own slow gain, the right one 7 ms late; the same bytes on every
# run). The three run in turn, PAIRS rounds (default 5), with the order rotating from round to
# round; every output goes to a float WAV removed before its run. Prints each program's median
# wall time with its spread (lowest to highest), the real-time factor, and the median of the
# per-round ratios ffmpeg / host (above 1: the host program is faster). ZV_HOST and ZV_BUNDLE
# choose another host program and plug-in bundle (an earlier build, say).
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-5}
host=${ZV_HOST:-build/bin/zarvolint2-host}
bundle=()
[[ -n ${ZV_BUNDLE:-} ]] && bundle=(--bundle "$ZV_BUNDLE")
example=resources/examples/speech_uneven.flac
dir=build/bench-peers
[[ -x $host ]] || { echo "bench_peers: build the host program first (make build)" >&2; exit 1; }
if ! command -v ffmpeg > /dev/null; then
  echo "installing ffmpeg (Debian package)"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends ffmpeg
fi
mkdir -p "$dir"
speech=$dir/speech_12min.wav
if [[ ! -s $speech ]]; then
  ffmpeg -nostdin -v error -y -stream_loop 32 -i "$example" -filter_complex \
    "[0:a]aresample=48000,asplit[a][b];[a]volume='0.6+0.35*sin(2*PI*t/53)':eval=frame[l];[b]adelay=7,volume='0.55+0.35*cos(2*PI*t/71)':eval=frame[r];[l][r]join=inputs=2:channel_layout=stereo[o]" \
    -map "[o]" -t 720 -c:a pcm_f32le "$speech"
fi
seconds=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$speech")

run() {  # name -> wall seconds on stdout
  local out=$dir/out_$1.wav start end
  rm -f "$out"
  start=$(date +%s.%N)
  case $1 in
    host) "$host" render "$speech" "$out" --quiet "${bundle[@]}" ;;
    dynaudnorm) ffmpeg -nostdin -v error -y -i "$speech" -af dynaudnorm -c:a pcm_f32le "$out" ;;
    loudnorm) ffmpeg -nostdin -v error -y -i "$speech" -af loudnorm -ar 48000 -c:a pcm_f32le "$out" ;;
  esac
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" "BEGIN { print b - a }"
}

names=(host dynaudnorm loudnorm)
declare -A times
echo "input: $speech ($seconds s); $pairs rounds"
for ((i = 0; i < pairs; i++)); do
  line="round $((i + 1)):"
  for ((k = 0; k < 3; k++)); do
    name=${names[$(((i + k) % 3))]}
    t=$(run "$name")
    times[$name]+="$t "
    line+=" $name $(printf '%.3f' "$t") s"
  done
  echo "$line"
done

python3 - "$seconds" "${times[host]}" "${times[dynaudnorm]}" "${times[loudnorm]}" << 'EOF'
import statistics, sys
seconds = float(sys.argv[1])
runs = {name: [float(x) for x in arg.split()] for name, arg in zip(("host", "dynaudnorm", "loudnorm"), sys.argv[2:])}
for name, t in runs.items():
    m = statistics.median(t)
    print(f"{name:>10}: median {m:.3f} s (spread {min(t):.3f} .. {max(t):.3f}), {seconds / m:.0f}x real time")
for peer in ("dynaudnorm", "loudnorm"):
    ratios = [p / h for p, h in zip(runs[peer], runs["host"])]
    print(f"{peer} / host: median {statistics.median(ratios):.2f} (rounds: {' '.join(f'{r:.2f}' for r in ratios)})")
EOF
