import { describe, expect, it } from "vitest";
import type { Card } from "../data/records";
import { extractedFactKind, matchSubject, matchSubjects, subjectCandidates } from "./subject_match";

/** A card; ids are given in creation order, as ULIDs would be. */
function card(id: string, name: string, pseudonimy = "", kind = "postac", deletedAt: number | null = null): Card {
  return { id, kind, name, values: pseudonimy ? { pseudonimy } : {}, extra: [], templateId: null, tags: [], folder: "", sortKey: "a", deletedAt };
}

const cards = [
  card("01", "Mira", "Mirka; Mireczka"),
  card("02", "Miron"),
  card("03", "Zamek Wronów", "", "swiat"),
  card("04", "Anna Kowalska"),
  card("05", "Anna"),
  card("06", "Bartek", "Bartosz, , Bartuś"),
  card("07", "Mirosław Notatka", "", "notatka"),
  card("08", "Łucja"),
  card("09", "Lucek", "", "postac", 1_700_000_000_000),
  card("10", "Ula"),
];

describe("matchSubject", () => {
  const candidates = subjectCandidates(cards);

  it.each([
    ["Mira", "01"],
    ["mirka", "01"], // a nickname, in any case
    ["  MIRECZKA ", "01"],
    ["Miro", "02"], // a prefix of "Miron", not of "Mira"
    ["Mir", null], // three characters match only exactly
    ["Anna", "05"], // an exact name beats an older card's prefix
    ["Anna Kowalska", "04"],
    ["Anna Kowalska-Nowak", "04"], // the name starts with a candidate
    ["Bartuś", "06"],
    ["Bartus", "06"], // without diacritics
    ["lucja", "08"], // ł folds to l
    ["Lucek", null], // trashed
    ["Mirosław Notatka", null], // notes are not subjects
    ["zamek", "03"],
    ["Ula", "10"],
    ["Ul", null],
    ["", null],
    ["   ", null],
    ["Nieznajomy", null],
  ])("%j → %s", (name, expected) => {
    expect(matchSubject(name, candidates)).toBe(expected);
  });

  it("takes the first card in creation order among prefix matches, whatever order the cards come in", () => {
    const older = card("01", "Miron");
    const newer = card("02", "Mirek", "Mirosław");
    expect(matchSubject("Miro", subjectCandidates([newer, older]))).toBe("01");
    expect(matchSubject("Miros", subjectCandidates([newer, older]))).toBe("02");
  });

  it("an exact nickname of a newer card beats an older card's prefix", () => {
    const candidates2 = subjectCandidates([card("01", "Kasia Nowak"), card("02", "Katarzyna", "Kasia")]);
    expect(matchSubject("Kasia", candidates2)).toBe("02");
  });
});

describe("matchSubjects", () => {
  it("gives the distinct cards in the names' order and drops names matching none", () => {
    const candidates = subjectCandidates(cards);
    expect(matchSubjects(["Mirka", "Nieznajomy", "Anna", "Mira", 7, "Zamek Wronów"], candidates)).toEqual(["01", "05", "03"]);
  });
});

describe("extractedFactKind", () => {
  it.each([
    ["stan", "stan"],
    ["wiedza", "wiedza"],
    ["relacja", "relacja"],
    ["inne", "inne"],
    ["emocja", "inne"],
    ["STAN", "inne"],
    [undefined, "inne"],
    [3, "inne"],
  ])("%j → %s", (kind, expected) => {
    expect(extractedFactKind(kind)).toBe(expected);
  });
});
