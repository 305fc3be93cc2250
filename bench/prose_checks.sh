#!/usr/bin/env bash
# The prose checks while typing, in the real app's web view: with both checks
# on, keystrokes at the end of a chapter of 40 scenes of big (about 20 000
# words, one editor per scene) and at the end of one scene holding the same
# 20 000 words; the same typing with the checks off for comparison, and the
# time a toggle takes to mark everything. Needs build/kalamo.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo ]]; then
  echo "prose checks: build/kalamo is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/prose-checks
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs big "$work/big.kalamo" >/dev/null

# The first 40 scenes of the book, in reading order, become one chapter; a
# copy of the project gives the first of them all 40 texts, one after another.
sqlite3 "$work/big.kalamo" <bench/forty_scenes.sql
cp "$work/big.kalamo" "$work/long.kalamo"
sqlite3 "$work/long.kalamo" <<'SQL'
UPDATE scene_text SET
  doc = (SELECT json_object('type', 'doc', 'content', json_group_array(json(value))) FROM
          (SELECT j.value AS value FROM bench_order o JOIN scene_text t ON t.scene_id = o.id, json_each(t.doc, '$.content') j
           WHERE o.n <= 40 ORDER BY o.n, j.key)),
  plain = (SELECT group_concat(plain, char(10, 10)) FROM (SELECT t.plain FROM bench_order o JOIN scene_text t ON t.scene_id = o.id WHERE o.n <= 40 ORDER BY o.n)),
  words = (SELECT sum(t.words) FROM bench_order o JOIN scene_text t ON t.scene_id = o.id WHERE o.n <= 40),
  chars = (SELECT sum(t.chars) FROM bench_order o JOIN scene_text t ON t.scene_id = o.id WHERE o.n <= 40)
WHERE scene_id = (SELECT id FROM bench_order WHERE n = 1);
UPDATE node SET title = 'Jedna długa scena' WHERE id = (SELECT id FROM bench_order WHERE n = 1);
INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Long');
SQL
sqlite3 "$work/big.kalamo" "DROP TABLE bench_order;"
sqlite3 "$work/long.kalamo" "DROP TABLE bench_order;"
echo "== prose checks while typing =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/prose_checks.mjs "$PWD/build/kalamo" "$work/big.kalamo" "$work/long.kalamo"
