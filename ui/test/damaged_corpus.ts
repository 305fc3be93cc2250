// Damaged and hostile project files for tests, made once per test file by
// scripts/damaged_projects.py from a small novel written here.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { URL as NodeURL, fileURLToPath } from "node:url";
import { afterAll, beforeAll } from "vitest";
import { host } from "../host/api";
import { doc, p, t } from "../doc/test_docs";
import { migrateSchema } from "../data/migrate";
import { startTestHost } from "./harness";

// The script's default is 50 MiB; a tenth keeps the run short and still
// far beyond any card an author writes.
export const HUGE_JSON_BYTES = 5 * 1024 * 1024;
// Node's URL: under jsdom the global one does not give a file path.
const script = fileURLToPath(new NodeURL("../../scripts/damaged_projects.py", import.meta.url));

/** The small novel every case starts from: C1 holds S1 and S2, C2 holds S3; card E1, link S1 → E1. */
async function writeBase(): Promise<string> {
  const path = await host.newProjectPath("baza");
  await host.openProject(path);
  await migrateSchema();
  const node = (id: string, parent: string | null, kind: string, key: string) => ({
    sql: "INSERT INTO node (id, parent_id, kind, title, sort_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 1)",
    params: [id, parent, kind, `Tytuł ${id}`, key],
  });
  const scene = (id: string, text: string) => [
    { sql: "INSERT INTO scene (node_id) VALUES (?)", params: [id] },
    {
      sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, ?, 2, ?, 1)",
      params: [id, JSON.stringify(doc(p(t(text)))), text, text.length],
    },
  ];
  await host.exec([
    { sql: "INSERT INTO meta (key, value) VALUES ('name', 'Powieść próbna'), ('created_at', '1')" },
    node("C1", null, "chapter", "a0"),
    node("C2", null, "chapter", "a1"),
    node("S1", "C1", "scene", "a0"),
    node("S2", "C1", "scene", "a1"),
    node("S3", "C2", "scene", "a0"),
    ...scene("S1", "Pierwsza scena."),
    ...scene("S2", "Druga scena."),
    ...scene("S3", "Trzecia scena."),
    {
      sql: "INSERT INTO entity (id, kind, name, sort_key, created_at, updated_at) VALUES ('E1', 'postac', 'Anna', 'a0', 1, 1)",
    },
    { sql: "INSERT INTO link (id, from_id, to_id, type, created_at) VALUES ('L1', 'S1', 'E1', 'scena-postac', 1)" },
  ]);
  await host.closeProject();
  return path;
}

/**
 * Makes the corpus before the file's tests (with a host of its own) and
 * removes it after them; the answer gives a case's file copied into `dir`.
 */
export function useDamagedCorpus(): (name: string, dir: string) => string {
  let corpusDir = "";
  beforeAll(async () => {
    corpusDir = mkdtempSync(join(tmpdir(), "kalamo-damaged-"));
    const maker = startTestHost();
    try {
      const base = await writeBase();
      execFileSync("python3", [script, base, corpusDir, String(HUGE_JSON_BYTES)]);
    } finally {
      await maker.stop();
    }
  }, 120_000);
  afterAll(() => {
    if (corpusDir) rmSync(corpusDir, { recursive: true, force: true });
  });
  return (name, dir) => {
    const path = join(dir, `${name}.kalamo`);
    copyFileSync(join(corpusDir, `${name}.kalamo`), path);
    return path;
  };
}
