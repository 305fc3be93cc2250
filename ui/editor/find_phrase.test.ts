import { describe, expect, it } from "vitest";
import { readDoc } from "../doc/doc";
import { bold, doc, mention, p, t } from "../doc/test_docs";
import { findPhrase } from "./find_phrase";

/** The selected text of the first occurrence, or null. */
function selected(content: ReturnType<typeof doc>, query: string): string | null {
  const node = readDoc(content);
  const range = findPhrase(node, query);
  return range ? node.textBetween(range.from, range.to, "|", "@") : null;
}

describe("findPhrase", () => {
  it.each([
    [doc(p(t("Jechał do Łodzi nocą."))), "lodz", "Łodz"],
    [doc(p(t("Nic tu.")), p(t("Dotrzeć do ŁÓDŹ"))), "do lodz", "do ŁÓDŹ"],
    // A letter and its combining mark are selected together, and later positions do not drift.
    [doc(p(t("Ło\u0301dz\u0301 i Łodzi"))), "lodz", "Ło\u0301dz\u0301"],
    [doc(p(t("Pie\u0328c\u0301 razy Łodzi"))), "razy lodz", "razy Łodz"],
    // Runs of different marks and an emoji before the match.
    [doc(p(t("🐈 Wró"), t("cił", bold), t(" do Łodzi"))), "wrocil do", "Wrócił do"],
    // A mention is no text: the match runs past it on both sides.
    [doc(p(t("Ala "), mention("k1", "Ola"), t(" ma kota"))), "ma kot", "ma kot"],
    [doc(p(t("kot"))), "pies", null],
    [doc(p(t("kot"))), "   ", null],
  ])("in %j finds %j as %j", (content, query, text) => {
    expect(selected(content, query)).toBe(text);
  });
});
