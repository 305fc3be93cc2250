// The word diff of a rewritten fragment and applying its changes in place.
// A generated Polish scene of 2 000 words (marks, mentions, dialogue, lists)
// against a redacted copy with every twelfth word changed, dropped or joined
// by a new one: the diff alone (target ≤ 50 ms). Then the longest start of
// that scene that still diffs word by word under the table's cap: the diff,
// and finding and applying every one of its changes in one transaction on
// the scene document, checked against the composed text. Prints medians.
//
//   node build/tools/word_diff_bench.mjs WORK_DIR [ROUNDS]
import { readRange } from "../../ui/ai/range_reader";
import { inPlaceEdits, withEdits } from "../../ui/ai/redaction";
import { composeText, DIFF_PAIR_CAP, wordDiff, wordTokens, type DiffSegment } from "../../ui/ai/word_diff";
import { readDoc, type DocJSON } from "../../ui/doc/doc";
import { countText } from "../../ui/doc/text_measures";
import { ProseWriter, seededRandom, type SceneCast } from "./prose";
import { benchStart, line, median, timeRuns } from "./timing";

const { rounds } = benchStart("word_diff_bench");

const cast: SceneCast = {
  people: [
    { id: "P1", label: "Ola Wrzos", gender: "f" },
    { id: "P2", label: "Mirosław Kądziela", gender: "m" },
  ],
  places: [{ id: "M1", label: "Źródło pod Skałą" }],
};
const scene: DocJSON = new ProseWriter(seededRandom(14)).scene(2000, cast, (text) => countText(text).words);
const cards = {
  P1: { kind: "postac", name: "Ola Wrzos" },
  P2: { kind: "postac", name: "Mirosław Kądziela" },
  M1: { kind: "swiat", name: "Źródło pod Skałą" },
};

const SWAPS = ["cicho", "nagle", "powoli", "znów", "wtedy", "chyba", "właśnie", "zaledwie"];

/** The redacted copy: every twelfth word replaced, dropped or given a new word after it, the rest as it was. */
function redacted(text: string): string {
  let word = 0;
  let out = "";
  for (const token of wordTokens(text)) {
    if (!/^[\p{L}\p{N}]/u.test(token)) {
      out += token;
      continue;
    }
    word++;
    if (word % 12 !== 0) out += token;
    else if (word % 36 === 0) out += token + " " + SWAPS[word % SWAPS.length];
    else if (word % 24 === 0) out += SWAPS[(word + 3) % SWAPS.length];
    else out += token.length > 3 ? token.slice(0, -1) + "ą" : token + "ż";
  }
  return out;
}

function changeCount(segments: readonly DiffSegment[]): number {
  return segments.filter((s) => s.kind === "change").length;
}

const full = readDoc(scene);
const fragment = readRange(full, 0, full.content.size, cards).text.trim();
const proposal = redacted(fragment);
console.log(
  `fragment: ${countText(fragment).words} words, ${wordTokens(fragment).length} word tokens; ` +
    `pairs ${(wordTokens(fragment).length * wordTokens(proposal).length).toLocaleString("en")} (cap ${DIFF_PAIR_CAP.toLocaleString("en")})`,
);
const segments = wordDiff(fragment, proposal);
if (composeText(segments, new Set(segments.flatMap((s) => (s.kind === "change" ? [s.id] : [])))) !== proposal) throw new Error("diff does not rebuild the proposal");
const wholeDiff = median(await timeRuns(rounds, () => wordDiff(fragment, proposal)));
console.log(line(`2 000 words vs redacted copy (${changeCount(segments)} changes)`, wholeDiff, { max: 50 }));

// The longest start of the scene, in whole blocks, still diffed word by word.
const blocks = scene.content ?? [];
let take = 0;
for (let n = 1; n <= blocks.length; n++) {
  const node = readDoc({ type: "doc", content: blocks.slice(0, n) });
  const text = readRange(node, 0, node.content.size, cards).text.trim();
  if (wordTokens(text).length * wordTokens(redacted(text)).length > DIFF_PAIR_CAP) break;
  take = n;
}
const partDoc = readDoc({ type: "doc", content: blocks.slice(0, take) });
const range = { from: 0, to: partDoc.content.size };
const partText = readRange(partDoc, range.from, range.to, cards).text.trim();
const partProposal = redacted(partText);
const a = wordTokens(partText).length;
const b = wordTokens(partProposal).length;
const partSegments = wordDiff(partText, partProposal);
const all = new Set(partSegments.flatMap((s) => (s.kind === "change" ? [s.id] : [])));
console.log(`largest word-level case: ${countText(partText).words} words, ${a} × ${b} = ${(a * b).toLocaleString("en")} pairs, ${all.size} changes`);
console.log(line("  its word diff", median(await timeRuns(rounds, () => wordDiff(partText, partProposal)))));

let applied = partDoc;
const applyTimes = await timeRuns(rounds, () => {
  const edits = inPlaceEdits(partDoc, range, partText, partSegments, all, cards);
  if (!edits) throw new Error("the changes could not be applied in place");
  applied = withEdits(partDoc, edits);
});
const after = readRange(applied, 0, applied.content.size, cards).text.trim();
if (after !== partProposal) throw new Error("applying in place did not give the proposal");
console.log(line(`  locating and applying all ${all.size} changes in place`, median(applyTimes)));
