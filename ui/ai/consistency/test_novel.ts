// A small novel for the view's tests: one chapter with scenes S1–S3, the
// cards Mira, Miron, Port and a note, and rows written straight into the file
// (facts, comments) read back as the program reads them on opening.
import { getState } from "../../data/app_state";
import { createCard } from "../../data/cards";
import { createNovel, loadNovel } from "../../data/session";
import { createNode, updateNode } from "../../data/tree_ops";
import { host, type SqlValue } from "../../host/api";

export interface TestNovel {
  S1: string;
  S2: string;
  S3: string;
  mira: string;
  miron: string;
  port: string;
  note: string;
}

export async function testNovel(): Promise<TestNovel> {
  await createNovel("Spójność");
  const S1 = getState().selectedId!;
  const chapter = getState().nodes[S1]!.parentId!;
  await updateNode(chapter, { title: "K" });
  await updateNode(S1, { title: "S1" });
  const S2 = await createNode("scene", chapter, S1);
  await updateNode(S2, { title: "S2" });
  const S3 = await createNode("scene", chapter, S2);
  await updateNode(S3, { title: "S3" });
  return {
    S1,
    S2,
    S3,
    mira: await createCard("postac", "t-postac", "Mira"),
    miron: await createCard("postac", "t-postac", "Miron"),
    port: await createCard("swiat", "t-lokacja", "Port"),
    note: await createCard("notatka", "t-notatka", "Notatka o porcie"),
  };
}

/** Writes rows as another program might have and opens the novel again. */
export async function withRows(statements: { sql: string; params: SqlValue[] }[]): Promise<void> {
  await host.exec(statements);
  await loadNovel(getState().project!.path);
}

export interface FactRowFields {
  id: string;
  text: string;
  subjects?: string[] | string;
  status?: string;
  origin?: string;
  validFrom?: string | null;
  createdAt: number;
}

export function factRows(facts: FactRowFields[]): { sql: string; params: SqlValue[] }[] {
  return facts.map((f) => ({
    sql: "INSERT INTO canon_fact (id, text, kind, subjects, source_scene, valid_from, status, origin, created_at) VALUES (?, ?, 'stan', ?, ?, ?, ?, ?, ?)",
    params: [
      f.id,
      f.text,
      typeof f.subjects === "string" ? f.subjects : JSON.stringify(f.subjects ?? []),
      f.validFrom ?? null,
      f.validFrom ?? null,
      f.status ?? "confirmed",
      f.origin ?? "author",
      f.createdAt,
    ],
  }));
}
