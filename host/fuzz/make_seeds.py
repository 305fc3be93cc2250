#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (corpus/<target>/) and dictionaries
(dict/<target>.dict). Inputs found by fuzzing that once broke something are
kept beside these seeds under names starting with "regression-"; this script
leaves them alone."""
import io
import json
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
COMMANDS = [
    "backup_now", "close_project", "data_folder", "db_exec", "db_query", "db_script", "discard_project",
    "emergency_backup", "file_stream_abort", "file_stream_append", "file_stream_append_rows",
    "file_stream_commit", "file_stream_open", "import_project_file", "list_backups", "list_projects",
    "new_project_path", "open_new_hidden_project", "open_project", "publish_project", "read_manuskript",
    "read_style_library", "remove_project", "restore_backup", "secret_delete", "secret_get", "secret_set",
    "speak", "write_binary_file", "write_style_library", "write_text_file",
]
ARGS = ["path", "sourcePath", "backupPath", "projectPath", "id", "sql", "params", "statements", "script",
        "reason", "content", "text", "table", "after", "nested", "continued", "name", "value", "stop",
        "voice", "rate"]


def seeds(target, items):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if not name.startswith("regression-"):
            os.remove(os.path.join(folder, name))
    for i, data in enumerate(items):
        if isinstance(data, str):
            data = data.encode()
        with open(os.path.join(folder, f"seed-{i:02d}"), "wb") as f:
            f.write(data)


def dictionary(target, tokens):
    os.makedirs(os.path.join(HERE, "dict"), exist_ok=True)
    with open(os.path.join(HERE, "dict", target + ".dict"), "w") as f:
        for t in tokens:
            # libFuzzer's form: printable ASCII as it is, every other byte as \xNN.
            raw = t.encode("latin-1")
            f.write('"' + "".join(chr(b) if 32 <= b < 127 and b not in b'"\\' else f"\\x{b:02X}" for b in raw) + '"\n')


def req(cmd, **args):
    return json.dumps({"cmd": cmd, "args": args}, ensure_ascii=False)


def lines(*requests):
    return "\n".join(requests)


P = "data/projekty/powiesc.kalamo"
SCHEMA = ("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
          "CREATE TABLE nodes (id TEXT PRIMARY KEY, parent TEXT, kind TEXT, title TEXT, ord TEXT, doc TEXT);"
          "INSERT INTO meta VALUES ('name', 'Powieść');")
open_p = [req("new_project_path", id="powiesc"), req("open_project", path=P), req("db_script", script=SCHEMA)]

seeds("requests", [
    req("list_projects"),
    lines(*open_p, req("db_exec", statements=[{"sql": "INSERT INTO nodes VALUES (?, ?, ?, ?, ?, ?)",
                                               "params": ["a", None, "chapter", "Rozdział", "a0", "{}"]},
                                              ["UPDATE nodes SET title = ? WHERE id = ?", ["Ż", "a"]]]),
          req("db_query", sql="SELECT * FROM nodes WHERE id = ?", params=["a"]),
          req("backup_now", reason="recznie"), req("list_backups", projectPath=P), req("close_project")),
    lines(*open_p, req("backup_now", reason="recznie"),
          req("restore_backup", backupPath="data/kopie/powiesc/x.kalamo"), req("emergency_backup")),
    lines(req("open_new_hidden_project", id="nowy"), req("db_script", script=SCHEMA), req("publish_project"),
          req("list_projects"), req("remove_project", path="data/projekty/nowy.kalamo")),
    lines(req("open_new_hidden_project", id="nowy"), req("discard_project")),
    lines(*open_p, req("file_stream_open", path="eksport.json"),
          req("file_stream_append", id="1", text="[\n"),
          req("file_stream_append_rows", id="1", table="nodes", after=None, nested=["doc"], continued=False),
          req("file_stream_commit", id="1"), req("file_stream_abort", id="1")),
    lines(req("write_text_file", path="a.txt", content="zażółć"),
          req("write_binary_file", path="b.bin", content="AAEC/w=="),
          req("write_binary_file", path="c.bin", content=[0, 1, 255]),
          req("import_project_file", sourcePath="a.txt", id="x")),
    lines(*open_p, req("close_project"), req("import_project_file", sourcePath=P, id="kopia"),
          req("open_project", path="data/projekty/kopia.kalamo")),
    lines(req("write_style_library", content="{\"style\":[]}"), req("read_style_library"),
          req("write_style_library", content="{")),
    lines(req("secret_set", name="klucz", value="sekret"), req("secret_get", name="klucz"),
          req("secret_delete", name="klucz")),
    lines(req("speak", stop=False, text=""), req("speak", stop=False, text="Dzień dobry", voice="Testowy", rate=1.0),
          req("speak", stop=True)),
    lines(req("write_text_file", path="p.msk", content="1\n"), req("write_text_file", path="p/MANUSKRIPT", content="1"),
          req("read_manuskript", path="p.msk")),
    lines(req("data_folder"), '{"cmd":7}', "{", "[]", '{"args":{}}', '"x"', '{"cmd":"db_query","args":[]}'),
])
dictionary("requests", COMMANDS + ARGS + ['{"cmd":"', '","args":{', "}}", "null", "true", "false", "[]", "{}",
                                          "\\u0000", "\\ud800", "data/projekty/", "data/kopie/", ".kalamo",
                                          ".msk", "SELECT ", "INSERT INTO nodes ", "CREATE TABLE "])

seeds("sql_bridge", [
    json.dumps({"sql": "SELECT * FROM nodes ORDER BY id"}),
    json.dumps({"sql": "SELECT ? AS a, ? AS b, ? AS c, ? AS d, ? AS e, ? AS f, ? AS g",
                "params": [None, True, 9223372036854775807, 18446744073709551615, 1.5, "ż", {"o": [1]}]}),
    json.dumps(["SELECT 1 AS x, 2 AS x, 3 AS \"ż\", 4 AS Z", []]),
    json.dumps([{"sql": "INSERT INTO nodes (id, kind) VALUES (?, ?)", "params": ["c", "scene"]},
                ["UPDATE nodes SET title = ? WHERE id = ?", ["x", "c"]]]),
    json.dumps([["INSERT INTO nodes (id, kind) VALUES ('d', 'scene')"], ["INSERT INTO nodes (id, kind) VALUES ('d', 'x')"]]),
    json.dumps("UPDATE nodes SET title = 'y'; DELETE FROM nodes WHERE id = 'b'; -- koniec"),
    json.dumps("COMMIT; BEGIN; SELECT 1;"),
    json.dumps({"sql": "SELECT CAST(x'ff' AS TEXT) AS t, x'00' AS b, 1e999 AS r", "params": None}),
    json.dumps({"sql": "SELECT 1; SELECT 2"}),
])
dictionary("sql_bridge", ["SELECT ", "FROM ", "WHERE ", "INSERT INTO ", "UPDATE ", "DELETE ", "VALUES ", "?",
                          "?1", ":a", "@a", "$a", "nodes", "meta", "BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT s",
                          "RELEASE s", "CAST(", " AS TEXT)", "x'ff'", "1e999", "-0.0", "9223372036854775807",
                          "json_extract(", "group_concat(", "\"sql\":", "\"params\":", "null", "true", "[", "]",
                          "{", "}", "\\u0000", "\\ud800", ";", "--", "/*"])

seeds("backup_names", [
    "powiesc__2026-01-02_10-11-12-000000001__recznie.kalamo\npowiesc__2026-01-03_10-11-12-000000001__otwarcie.kalamo",
    "a__b__c__2026-01-02_10-11-12-000000001__zamkniecie.kalamo\n__x.kalamo\n____.kalamo\n.kalamo.kalamo",
    "\n".join(f"p__2026-{m:02d}-{d:02d}_10-00-00-000000000__r.kalamo" for m in (1, 2) for d in range(1, 28)),
    "zle\xff__2026__x.kalamo\nx.kalamo.partial\npowiesc.kalamo".encode("latin-1"),
])
dictionary("backup_names", ["__", ".kalamo", ".partial", "2026-01-02_10-11-12-000000001", "awaryjny-20-min",
                            "\n", "\xff"])

seeds("utf8", [b"", "zażółć gęślą jaźń „cytat”".encode(), b"\xc3", b"\xe0\x80\x80", b"\xed\xa0\x80",
               b"\xf4\x90\x80\x80", b"\xf0\x9f\x98\x80", b"a\x00b\"\\\x1f", b"\xff\xfe\xef\xbb\xbf",
               "Łódź".encode("cp1250")])

seeds("project_list", [
    "powiesc.kalamo\n!zle.kalamo\n.ukryty.kalamo-nowy\ninny.txt",
    "Zażółć.kalamo\n!pusty.kalamo\n..kalamo".encode() + b"\n!\xff\xfe.kalamo\nx\xff.kalamo",
    "a.kalamo\n.a.kalamo-nowy\n.b.kalamo-nowy.kalamo\n!SQLite format 3\x00.kalamo",
])
dictionary("project_list", [".kalamo", ".kalamo-nowy", "!", "\n", "SQLite format 3\x00", "\xff"])


def zipped(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def folder(entries):
    out = b"F"
    for name, data in entries:
        out += name.encode() + b"\0" + (data if isinstance(data, bytes) else data.encode()) + b"\0"
    return out


project = [("MANUSKRIPT", "1"), ("infos.txt", "Title: Powieść\n"), ("outline/0-Rozdzial/folder.txt", "title: R\n"),
           ("outline/0-Rozdzial/0-Scena.md", "title: S\n\nTekst sceny."), ("characters/0-Anna.txt", "Name: Anna\n"),
           ("revisions.xml", "<revisions/>")]
seeds("manuskript", [
    b"Z" + zipped(project),
    b"Z" + zipped([("proj/" + n, d) for n, d in project]),
    b"Z" + zipped([("../zle.txt", "x"), ("/abs.txt", "y"), ("a\\b.txt", "z"), ("C:x.txt", "w")]),
    b"Z" + zipped([]),
    b"ZPK\x03\x04" + b"\0" * 40,
    folder(project),
    folder([("MANUSKRIPT", "1"), ("obraz.png", b"\x89PNG\0"), ("cp.txt", "Łódź".encode("cp1250")),
            (".git/config", "x"), ("pusty/", "")]),
    b"F",
])
dictionary("manuskript", ["MANUSKRIPT", "VERSION", "infos.txt", "outline/", "folder.txt", ".md", ".txt", ".opml",
                          ".xml", "PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "\0", "/", "..", "\xef\xbb\xbf"])
