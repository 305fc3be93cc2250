import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { Parser, type Node as MdNode } from "commonmark";
import { describe, expect, it } from "vitest";
import type { DocJSON } from "../doc/doc";
import { inlineNodes } from "./manuskript_emphasis";
import { parseHeaderFile } from "./manuskript_header";

type Run = [string, string];

/** Runs of text with their marks ("bold,italic") as CommonMark reads the line, or null when it reads more than emphasis. */
function commonmarkRuns(line: string): Run[] | null {
  const root = new Parser().parse(line);
  const para = root.firstChild;
  if (!para || para.type !== "paragraph" || para.next) return null;
  const runs: Run[] = [];
  const walk = (node: MdNode, marks: string[]): boolean => {
    for (let child = node.firstChild; child; child = child.next) {
      if (child.type === "text") runs.push([child.literal ?? "", [...new Set(marks)].sort().join()]);
      else if (child.type === "emph" || child.type === "strong") {
        if (!walk(child, [...marks, child.type === "emph" ? "italic" : "bold"])) return false;
      } else return false;
    }
    return true;
  };
  if (!walk(para, [])) return null;
  return merge(runs);
}

function merge(runs: Run[]): Run[] {
  const out: Run[] = [];
  for (const [text, marks] of runs) {
    const last = out[out.length - 1];
    if (last && last[1] === marks) last[0] += text;
    else if (text) out.push([text, marks]);
  }
  return out;
}

const ourRuns = (line: string): Run[] =>
  merge(inlineNodes([line]).map((n: DocJSON) => [n.text ?? "", (n.marks ?? []).map((m) => m.type).sort().join()]));

const SAMPLE = "/usr/share/manuskript/sample-projects/book-of-acts/outline";

function sampleLines(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sampleLines(path);
    return name.endsWith(".md") ? parseHeaderFile(readFileSync(path, "utf8")).body.split("\n") : [];
  });
}

describe("emphasis", () => {
  it.each([
    ["Bardzo *ważne* słowo", [["Bardzo ", ""], ["ważne", "italic"], [" słowo", ""]]],
    ["**Mocno** i _lekko_", [["Mocno", "bold"], [" i ", ""], ["lekko", "italic"]]],
    ["***oba***", [["oba", "bold,italic"]]],
    ["*a **b** c*", [["a ", "italic"], ["b", "bold,italic"], [" c", "italic"]]],
    ["behold,* two men stood", [["behold,* two men stood", ""]]],
    ["the day,* he clearly saw* it", [["the day,* he clearly saw* it", ""]]],
    ["snake_case_name i 2 * 3", [["snake_case_name i 2 * 3", ""]]],
    ["\\*nie kursywa\\*", [["*nie kursywa*", ""]]],
    ["*otwarte bez końca", [["*otwarte bez końca", ""]]],
    ["**pół*", [["*", ""], ["pół", "italic"]]],
    ["*(nawias)*", [["(nawias)", "italic"]]],
    ["a*b*c i a_b_c", [["a", ""], ["b", "italic"], ["c i a_b_c", ""]]],
  ])("%s", (line, runs) => {
    expect(ourRuns(line)).toEqual(runs);
    expect(commonmarkRuns(line)).toEqual(runs);
  });

  it("reads every line of the sample as CommonMark does", () => {
    let compared = 0;
    // CommonMark trims a paragraph's ends; that is not emphasis, so both read trimmed lines.
    for (const line of sampleLines(SAMPLE).map((l) => l.trim())) {
      const expected = commonmarkRuns(line);
      if (expected === null) continue;
      expect(ourRuns(line), line).toEqual(expected);
      compared++;
    }
    expect(compared).toBeGreaterThan(100);
  });

  it("keeps a card reference as a mention that flanks like a letter", () => {
    const card = { cardId: "01CARD", name: "Ala" };
    expect(inlineNodes(["Widzi *", card, "* i ", card, "."])).toEqual([
      { type: "text", text: "Widzi " },
      { type: "mention", attrs: { id: "01CARD", label: "Ala" } },
      { type: "text", text: " i " },
      { type: "mention", attrs: { id: "01CARD", label: "Ala" } },
      { type: "text", text: "." },
    ]);
  });
});
