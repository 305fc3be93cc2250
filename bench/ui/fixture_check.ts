// Reads a generated project back through the program's own code and lists
// every place where the file differs from what the program would have
// written: documents not in the editor's form, plain texts and counts that
// plainText and countText would not give, siblings sharing an order key,
// comments whose anchor does not hold their quote. Runs on the open project.
import { getState } from "../../ui/data/app_state";
import { countText } from "../../ui/doc/text_measures";
import { childrenOf } from "../../ui/data/tree_rules";
import { commentRange } from "../../ui/doc/comments";
import { parseDoc } from "../../ui/doc/doc";
import { plainText } from "../../ui/doc/doc_text";
import { locateQuote } from "../../ui/doc/quotes";
import { host } from "../../ui/host/api";

export interface FixtureCheck {
  documents: number;
  problems: string[];
}

/** Checks the project loaded into the state (openNovel first). */
export async function checkLoadedFixture(): Promise<FixtureCheck> {
  const { nodes, entities, comments } = getState();
  const problems: string[] = [];
  let documents = 0;
  const checkDoc = (where: string, stored: string, words: number, plain?: string, chars?: number) => {
    documents++;
    const doc = parseDoc(stored);
    try {
      doc.check();
    } catch (error) {
      problems.push(`${where}: ${String(error)}`);
    }
    const text = plainText(doc, entities);
    const counts = countText(text);
    if (JSON.stringify(doc.toJSON()) !== stored) problems.push(`${where}: document not in the editor's form`);
    if (counts.words !== words) problems.push(`${where}: ${words} words stored, ${counts.words} counted`);
    if (plain !== undefined && plain !== text) problems.push(`${where}: plain text differs`);
    if (chars !== undefined && chars !== counts.chars) problems.push(`${where}: ${chars} characters stored, ${counts.chars} counted`);
  };
  for (const r of await host.query<{ scene_id: string; doc: string; plain: string; words: number; chars: number }>(
    "SELECT scene_id, doc, plain, words, chars FROM scene_text",
  )) {
    checkDoc(`scene ${r.scene_id}`, r.doc, r.words, r.plain, r.chars);
  }
  for (const r of await host.query<{ id: string; doc: string; words: number }>("SELECT id, doc, words FROM scene_revision")) {
    checkDoc(`revision ${r.id}`, r.doc, r.words);
  }
  for (const r of await host.query<{ id: string; body: string; body_plain: string }>("SELECT id, body, body_plain FROM entity")) {
    documents++;
    if (plainText(parseDoc(r.body), entities) !== r.body_plain) problems.push(`card ${r.id}: plain text differs`);
  }
  for (const parent of [null, ...Object.keys(nodes)]) {
    const siblings = childrenOf(nodes, parent, true);
    if (new Set(siblings.map((n) => n.sortKey)).size !== siblings.length) problems.push(`children of ${parent}: shared order keys`);
  }
  for (const c of Object.values(comments)) {
    const [row] = await host.query<{ doc: string }>("SELECT doc FROM scene_text WHERE scene_id = ?", [c.sceneId]);
    const doc = row ? parseDoc(row.doc) : null;
    const anchor = doc && commentRange(doc, c.id);
    const quoted = doc && locateQuote(doc, c.quote, anchor ?? undefined, entities);
    if (!anchor || !quoted || anchor.from !== quoted.from || anchor.to !== quoted.to) {
      problems.push(`comment ${c.id}: its anchor does not hold its quote`);
    }
  }
  return { documents, problems };
}
