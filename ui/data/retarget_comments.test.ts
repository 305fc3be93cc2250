import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { commentRange } from "../doc/comments";
import { bold, comment, doc, p, t } from "../doc/test_docs";
import { startHarness } from "../host/harness_transport";
import { setTransport } from "../host/transport";
import { host } from "../host/api";
import { newId } from "./ids";
import { retargetComments } from "./retarget_comments";

// positions: "Ala " 1–4, "ma" 5–6, " kota" 7–11 | "dalej" 14–18
const twoComments = doc(
  p(t("Ala ", comment("K1")), t("ma", bold, comment("K1"), comment("K2", "autor")), t(" kota", comment("K2", "autor"))),
  p(t("dalej", comment("K2", "autor"))),
);

describe("retargetComments", () => {
  test("gives the chosen comments fresh ids in the marks and leaves the rest", () => {
    const before = JSON.parse(JSON.stringify(twoComments));
    const { doc: moved, statements, newIds } = retargetComments(twoComments, "S2", new Set(["K2", "K9"]));
    const k2 = newIds.get("K2")!;
    expect(k2).toMatch(/^[0-9A-HJKMNP-TV-Z]{26}$/);
    expect([...newIds.keys()]).toEqual(["K2", "K9"]);
    expect(new Set(newIds.values()).size).toBe(2);
    expect(moved).toEqual(
      doc(
        p(t("Ala ", comment("K1")), t("ma", bold, comment("K1"), comment(k2, "autor")), t(" kota", comment(k2, "autor"))),
        p(t("dalej", comment(k2, "autor"))),
      ),
    );
    expect(commentRange(moved, k2)).toEqual({ from: 5, to: 19 });
    expect(statements.map((s) => s.params)).toEqual([
      [k2, "S2", "K2"],
      [newIds.get("K9"), "S2", "K9"],
    ]);
    expect(twoComments).toEqual(before);
  });

  test("copies the comment records into the new scene and keeps the originals", async () => {
    const dataDir = mkdtempSync(join(tmpdir(), "kalamo-comments-"));
    const harness = startHarness({ KALAMO_DATA_DIR: dataDir });
    try {
      setTransport(harness.transport);
      await host.openProject(await host.newProjectPath(newId()));
      await host.script(`CREATE TABLE ai_comment (
        id TEXT PRIMARY KEY, scene_id TEXT NOT NULL, quote TEXT NOT NULL, category TEXT NOT NULL,
        body TEXT NOT NULL, suggestion TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'open',
        created_at INTEGER NOT NULL, confidence TEXT NOT NULL DEFAULT '', refs TEXT NOT NULL DEFAULT '[]')`);
      await host.exec([
        {
          sql: "INSERT INTO ai_comment VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          params: ["K1", "S1", "Ala ma", "styl", "Za krótko.", "Ala ma psa", "resolved", 111, "", "[]"],
        },
        {
          sql: "INSERT INTO ai_comment VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          params: ["K2", "S1", "ma kota", "spójność", "Kot?", "", "open", 222, "wysoka", '["S7"]'],
        },
      ]);
      const { statements, newIds } = retargetComments(twoComments, "S2", ["K2"]);
      await host.exec(statements);
      const rows = await host.query("SELECT * FROM ai_comment ORDER BY created_at, scene_id");
      expect(rows).toEqual([
        expect.objectContaining({ id: "K1", scene_id: "S1" }),
        { id: "K2", scene_id: "S1", quote: "ma kota", category: "spójność", body: "Kot?", suggestion: "", status: "open", created_at: 222, confidence: "wysoka", refs: '["S7"]' },
        { id: newIds.get("K2"), scene_id: "S2", quote: "ma kota", category: "spójność", body: "Kot?", suggestion: "", status: "open", created_at: 222, confidence: "wysoka", refs: '["S7"]' },
      ]);
    } finally {
      await harness.stop();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
