#!/bin/sh
# Makes clip.webm, the demo player page's clip: 65 seconds of test pattern
# (VP8, 160x90, 10 frames a second) with a quiet 220 Hz tone (Opus, mono):
# Chromium suspends a hidden video without sound and registers no media
# player for it, which the site's videos all have. Seeks, the resume among
# them, need two things: a key frame every second, so that they land where
# they are asked to, and the seek index (Cues) before the clusters. ffmpeg
# writes it at the end by default, and a resume seek issued as the metadata
# arrives then waits on a second request for the file's tail: now and then
# the video never started again (tst_serieswindow, 2 runs in 8).
# Run once with Debian's ffmpeg; the result is kept in the repository.
#   demo/data/make-clip.sh [OUT]
set -eu
out=${1:-$(dirname "$0")/clip.webm}
ffmpeg -loglevel error -y \
  -f lavfi -i "testsrc2=size=160x90:rate=10:duration=65" \
  -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=65,volume=0.1" \
  -c:v libvpx -b:v 16k -g 10 -keyint_min 10 -auto-alt-ref 0 \
  -c:a libopus -b:a 8k -ac 1 \
  -fflags +bitexact -map_metadata -1 -cues_to_front 1 "$out"
# Every second begins with a key frame, and the index comes first.
keys=$(ffprobe -loglevel error -select_streams v -show_entries packet=flags -of csv=p=0 "$out" | grep -c '^K')
[ "$keys" -ge 65 ] || { echo "make-clip.sh: only $keys key frames" >&2; exit 1; }
