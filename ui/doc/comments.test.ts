import { describe, expect, test } from "vitest";
import { commentIdsIn, commentRange } from "./comments";
import { readDoc, type DocJSON } from "./doc";
import { bold, comment, doc, mention, p, t } from "./test_docs";

// positions: "Ala " 1–4, "ma" 5–6, " kota" 7–11 | "dalej" 14–18
const twoComments = doc(
  p(t("Ala ", comment("K1")), t("ma", bold, comment("K1"), comment("K2", "autor")), t(" kota", comment("K2", "autor"))),
  p(t("dalej", comment("K2", "autor"))),
);

describe("commentRange and commentIdsIn", () => {
  test.each([
    ["K1", { from: 1, to: 7 }],
    ["K2", { from: 5, to: 19 }],
    ["K3", null],
  ])("comment %s spans %j", (id, range) => {
    expect(commentRange(twoComments, id)).toEqual(range);
    expect(commentRange(readDoc(twoComments), id)).toEqual(range);
  });

  test.each<[DocJSON, string[]]>([
    [twoComments, ["K1", "K2"]],
    [doc(p(t("bez uwag", bold), mention("C1"))), []],
    [doc(p()), []],
  ])("ids of %j", (d, ids) => {
    expect([...commentIdsIn(d)].sort()).toEqual(ids);
  });
});
