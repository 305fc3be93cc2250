#!/usr/bin/env python3
"""Makes damaged and hostile copies of a project file, one file per case:

    scripts/damaged_projects.py BASE.kalamo OUT_DIR [HUGE_JSON_BYTES]

BASE is a small whole novel with the nodes C1 (chapter) holding S1 and S2
(scenes), C2 holding S3, a card E1 and a link S1 -> E1. Every case is written
to OUT_DIR/<case>.kalamo; the list of cases goes to stdout, one name a line.
Random damage is seeded, so the same base always gives the same files.
HUGE_JSON_BYTES (default 50 MiB) sizes the card field of the "json-huge" case.
"""
import os
import random
import shutil
import sqlite3
import sys

HUGE_JSON_BYTES = 50 * 1024 * 1024
SIBLINGS = 10_000


def raw_copy(base, out, length=None):
    with open(base, "rb") as f:
        data = f.read()
    if length is not None:
        data = data[:length]
    with open(out, "wb") as f:
        f.write(data)


def flip_bits(path, seed, start, end, count):
    rng = random.Random(seed)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        for _ in range(count):
            at = rng.randrange(start, min(end, len(data)))
            data[at] ^= 1 << rng.randrange(8)
        f.seek(0)
        f.write(data)


def edited(base, out, *scripts, params=()):
    """A copy changed by SQL, left without side files like a closed project."""
    shutil.copyfile(base, out)
    db = sqlite3.connect(out, isolation_level=None)
    db.execute("PRAGMA foreign_keys = OFF")
    for sql in scripts:
        if params:
            db.execute(sql, params)
        else:
            db.executescript(sql)
    db.close()


def page_size_of(path):
    with open(path, "rb") as f:
        header = f.read(18)
    size = int.from_bytes(header[16:18], "big")
    return 65536 if size == 1 else size


def make(base, out_dir, huge_json_bytes=HUGE_JSON_BYTES):
    page = page_size_of(base)
    size = os.path.getsize(base)
    cases = {}

    def case(name):
        path = os.path.join(out_dir, name + ".kalamo")
        cases[name] = path
        return path

    # Cut short: inside the 100-byte header, inside the first page, mid-file.
    raw_copy(base, case("truncated-header"), 60)
    raw_copy(base, case("truncated-first-page"), page // 2)
    raw_copy(base, case("truncated-mid-file"), (size // page // 2) * page + page // 3)

    # Bit flips, seeded: in the header's fixed fields, and in the pages.
    raw_copy(base, case("bit-flips-header"))
    flip_bits(cases["bit-flips-header"], 1, 16, 28, 3)
    raw_copy(base, case("bit-flips-pages"))
    flip_bits(cases["bit-flips-pages"], 2, 100, size, 40)

    # Another page size: a whole project, only laid out differently.
    shutil.copyfile(base, case("page-size-1024"))
    db = sqlite3.connect(cases["page-size-1024"], isolation_level=None)
    db.execute("PRAGMA journal_mode = DELETE")
    db.execute("PRAGMA page_size = 1024")
    db.execute("VACUUM")
    db.execute("PRAGMA journal_mode = WAL")
    db.close()

    # A database of another program.
    db = sqlite3.connect(case("foreign-database"), isolation_level=None)
    db.executescript(
        "CREATE TABLE invoice (id INTEGER PRIMARY KEY, total REAL);"
        "INSERT INTO invoice (total) VALUES (12.5);"
        "PRAGMA user_version = 4;"
    )
    db.close()

    # Left in rollback-journal mode: opening for work would rewrite the header.
    edited(base, case("newer-version"),
           "CREATE TABLE later_thing (x TEXT); PRAGMA user_version = 999; PRAGMA journal_mode = DELETE;")

    edited(base, case("json-unparsable"),
           "UPDATE entity SET fields = '{\"values\": {', tags = 'nie json' WHERE id = 'E1';"
           "UPDATE link SET attrs = '[1, 2' WHERE id = 'L1';")
    edited(base, case("json-huge"), "UPDATE entity SET fields = ? WHERE id = 'E1'",
           params=('{"values": {"opis": "' + "x" * huge_json_bytes + '"}}',))

    edited(base, case("scene-not-a-document"),
           "UPDATE scene_text SET doc = '{\"type\": \"obraz\", \"content\": 7}' WHERE scene_id = 'S1';"
           "UPDATE scene_text SET doc = 'zwykły tekst, nie dokument' WHERE scene_id = 'S2';"
           "UPDATE scene_text SET doc = '[]' WHERE scene_id = 'S3';")

    edited(base, case("invalid-utf8"),
           "UPDATE node SET title = CAST(X'526F7A64FFFE20C5' AS TEXT) WHERE id = 'C1';"
           "UPDATE entity SET name = CAST(X'C328E282' AS TEXT) WHERE id = 'E1';"
           "UPDATE scene_text SET plain = CAST(X'F09F98' AS TEXT) WHERE scene_id = 'S1';")

    edited(base, case("missing-parent"), "UPDATE node SET parent_id = 'ZNIKNIETY' WHERE id = 'C2';")
    edited(base, case("parent-cycle"),
           "UPDATE node SET parent_id = 'C2' WHERE id = 'C1';"
           "UPDATE node SET parent_id = 'C1' WHERE id = 'C2';")
    edited(base, case("self-parent"), "UPDATE node SET parent_id = 'S3' WHERE id = 'S3';")
    edited(base, case("scene-under-scene"), "UPDATE node SET parent_id = 'S1' WHERE id = 'S2';")
    edited(base, case("duplicate-order-keys"), "UPDATE node SET sort_key = 'a0' WHERE parent_id = 'C1';")
    edited(base, case("malformed-order-keys"),
           "UPDATE node SET sort_key = '' WHERE id = 'S1';"
           "UPDATE node SET sort_key = 'a00!' WHERE id = 'S2';")
    edited(base, case("links-to-missing-cards"),
           "INSERT INTO link (id, from_id, to_id, type, attrs, created_at) VALUES"
           " ('L-BRAK-1', 'S1', 'BRAK', 'scena-postac', '{}', 1),"
           " ('L-BRAK-2', 'NIC', 'E1', 'powiazanie', '{}', 1),"
           " ('L-BRAK-3', 'BRAK', 'NIC', 'powiazanie', '{}', 1);")

    # Ten thousand scenes in one chapter, with keys in order like the program's.
    edited(base, case("many-siblings"),
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
           "INSERT INTO node (id, parent_id, kind, title, sort_key, created_at, updated_at) "
           "SELECT 'M' || i, 'C2', 'scene', 'Scena ' || i, 'b' || printf('%%05d', i) || 'V', 1, 1 FROM n;"
           % SIBLINGS)
    return cases


def main():
    if len(sys.argv) not in (3, 4):
        print("usage: damaged_projects.py BASE.kalamo OUT_DIR [HUGE_JSON_BYTES]", file=sys.stderr)
        return 2
    os.makedirs(sys.argv[2], exist_ok=True)
    huge = int(sys.argv[3]) if len(sys.argv) == 4 else HUGE_JSON_BYTES
    for name in make(sys.argv[1], sys.argv[2], huge):
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
