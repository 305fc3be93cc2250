#!/usr/bin/env bash
# "Postępy i cele" over a year of writing: big with a day-log row for each of
# the last 365 days and two work sessions a day, opened from the day counter
# in the real app's web view under Xvfb. Needs build/kalamo and
# build/kalamo-harness.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/kalamo || ! -x build/kalamo-harness ]]; then
  echo "progress view: build/kalamo or build/kalamo-harness is missing; run make build first" >&2
  exit 1
fi
scripts/build-tools.sh
work=build-bench/progress-view
rm -rf "$work" && mkdir -p "$work"
node build/tools/fixture.mjs big "$work/big.kalamo" >/dev/null

# Days up to today; a few days with more deleted than written.
sqlite3 "$work/big.kalamo" <<'SQL'
DELETE FROM writing_log;
DELETE FROM work_session;
WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < 364)
INSERT INTO writing_log (day, words)
  SELECT date('now', 'localtime', '-' || i || ' days'), CASE WHEN i % 17 = 5 THEN -120 ELSE 200 + (i * 37) % 1400 END FROM d;
WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < 729)
INSERT INTO work_session (id, started_at, ended_at, words, scenes, next_plan)
  SELECT printf('BENCHSESSION%014d', i),
         (strftime('%s', 'now') - 86400 * (i / 2) - 3600 * (2 + 5 * (i % 2)) - 5400) * 1000,
         (strftime('%s', 'now') - 86400 * (i / 2) - 3600 * (2 + 5 * (i % 2))) * 1000,
         300 + i % 500, '{}', 'dalej: rozdział ' || i
  FROM d;
INSERT OR REPLACE INTO meta (key, value) VALUES ('name', 'Big'), ('goal_daily', '800'), ('goal_weekly', '5000'), ('goal_total', '400000');
SQL
echo "== progress and goals dialog in the web view =="
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  node bench/progress_view.mjs "$PWD/build/kalamo" "$work/big.kalamo"
