# Sourced by the shell benchmarks: the report's machine-readable lines, the
# same as figureLine and pointLine in bench/figures.mjs.

# figure NAME VALUE UNIT [TARGET like "<= 80"] [SPREAD]
figure() {
  printf 'FIGURE|%s|%s|%s|%s|%s\n' "${1//|//}" "$2" "$3" "${4:-}" "${5:-}"
}

# point QUANTITY NOVEL SIZE_MB MEDIAN_MS LOWEST_MS HIGHEST_MS
point() {
  printf 'POINT|%s|%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" "$6"
}
