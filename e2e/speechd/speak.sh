#!/bin/sh
# One line per utterance: language|voice|rate|text; then waits for the file
# release.<line number> before the utterance ends.
out="@DIR@/spoken.txt"
printf '%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" >> "$out"
n=$(wc -l < "$out")
while [ ! -e "@DIR@/release.$n" ]; do sleep 0.05; done
