#!/usr/bin/env bash
# Makes the four alert sounds (8 kHz, 16-bit mono PCM; each is played in a
# loop). Run by hand when a sound changes; the WAVs are committed.
set -euo pipefail
cd "$(dirname "$0")"
fmt=(-r 8000 -c 1 -b 16 -e signed-integer)
# Ring-back while calling: 1 s of 425 Hz, then 2 s of silence.
sox -n "${fmt[@]}" calling.wav synth 1 sine 425 vol 0.5 pad 0 2
# Busy: 0.5 s on, 0.5 s off.
sox -n "${fmt[@]}" busy_tone.wav synth 0.5 sine 425 vol 0.5 pad 0 0.5
# Incoming call: two short bursts of a two-tone ring, then a pause.
sox -n "${fmt[@]}" ring.wav synth 0.4 sine 800 sine 1000 remix 1,2 vol 0.4 pad 0 0.2 repeat 1 pad 0 1.4
# On hold: two soft notes, then a pause.
sox -n "${fmt[@]}" hold.wav synth 0.3 sine 660 vol 0.3 fade q 0.02 0.3 0.1 : synth 0.3 sine 880 vol 0.3 fade q 0.02 0.3 0.1 pad 0 1.4
