#!/usr/bin/env bash
# Card views, relation map and plan board in the real app's web view. Makes
# big and series, derives a project with 1 000 characters and one with 150
# characters and 400 relations, and measures them under Xvfb. Needs
# build/kalamo and build/kalamo-harness.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "cards view: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/cards-view
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs series "$work/list.kalamo" >/dev/null
cp "$work/list.kalamo" "$work/map.kalamo"
node build/tools/fixture.mjs big "$work/big.kalamo" >/dev/null

# 1 000 characters: the series' 450 and copies of them under other names.
sqlite3 "$work/list.kalamo" <<'SQL'
INSERT INTO entity (id, kind, name, fields, template_id, tags, folder, sort_key, created_at, updated_at)
  SELECT e.id || 'K' || n.n, e.kind, e.name || ' ' || n.n, e.fields, e.template_id, e.tags, e.folder, e.sort_key || 'V' || n.n, e.created_at, e.updated_at
  FROM entity e, (SELECT 2 AS n UNION ALL SELECT 3) n
  WHERE e.kind = 'postac' AND e.deleted_at IS NULL
  ORDER BY n.n, e.id LIMIT 550;
INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Lista 1000 postaci');
SQL
# 150 characters out of the trash, no other relations, and 400 among them.
sqlite3 "$work/map.kalamo" <<'SQL'
UPDATE entity SET deleted_at = 1 WHERE kind = 'postac' AND id NOT IN (SELECT id FROM entity WHERE kind = 'postac' ORDER BY id LIMIT 150);
DELETE FROM link WHERE type = 'powiazanie';
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399),
  p AS (SELECT id, row_number() OVER (ORDER BY id) - 1 AS k FROM entity WHERE kind = 'postac' AND deleted_at IS NULL)
INSERT OR IGNORE INTO link (id, from_id, to_id, type, attrs, created_at)
  SELECT 'R' || i, a.id, b.id, 'powiazanie', '{"label":"zna"}', 1
  FROM n JOIN p a ON a.k = (i * 7) % 150 JOIN p b ON b.k = (i * 7 + 1 + (i / 150) * 13 + i % 11) % 150
  WHERE a.id <> b.id;
INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Mapa 150 postaci');
SQL
sqlite3 "$work/big.kalamo" "INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Big');"
echo "== cards, relation map, plan board in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/cards_view.mjs "$PWD/build/kalamo" "$work/list.kalamo" "$work/map.kalamo" "$work/big.kalamo"
