import { describe, expect, test } from "vitest";
import * as prompts from "./prompts";
import {
  ANALYSIS_PREAMBLE,
  COMMENT_SYSTEM,
  COMMON_PREAMBLE,
  CONSISTENCY_SYSTEM,
  READER_SYSTEM,
  delimited,
  provocateurSystem,
  redactionSystem,
} from "./prompts";

describe("prompt texts", () => {
  test.each([
    ["COMMON_PREAMBLE", 3],
    ["ANALYSIS_PREAMBLE", 2],
    ["COMMENT_INSTRUCTIONS", 5],
    ["DISCUSSION_INSTRUCTION", 1],
    ["READER_ROLE", 3],
    ["EDITOR_ROLE", 1],
    ["RECAP_PROMPT", 6],
    ["COAUTHOR_ROLE", 4],
    ["EXTRACTION_INSTRUCTIONS", 6],
    ["SUMMARY_INSTRUCTIONS", 3],
    ["CONSISTENCY_INSTRUCTIONS", 10],
    ["STRUCTURE_INSTRUCTIONS", 8],
    ["STYLE_ANALYSIS_PROMPT", 2],
  ] as const)("%s has %i lines, none blank or padded", (name, count) => {
    const text = prompts[name];
    const all = text.split("\n");
    expect(all).toHaveLength(count);
    for (const line of all) expect(line).toBe(line.trim());
    expect(all.every((line) => line !== "")).toBe(true);
  });

  test("a system prompt is its preamble, a blank line and its instructions", () => {
    expect(COMMENT_SYSTEM.startsWith(COMMON_PREAMBLE + "\n\nPrzeczytaj fragment powieści")).toBe(true);
    expect(READER_SYSTEM.split("\n\n")).toHaveLength(2);
    expect(CONSISTENCY_SYSTEM.startsWith(ANALYSIS_PREAMBLE + "\n\nSprawdzasz spójność")).toBe(true);
    expect(COMMON_PREAMBLE.split("\n")[1]).toBe("Autor ma pełną kontrolę nad tekstem — nigdy niczego nie zmieniasz sam.");
  });

  test("the novel's text goes between fence lines", () => {
    expect(delimited("Ala\n\nma kota")).toBe("<<<\nAla\n\nma kota\n>>>");
    expect(delimited("")).toBe("<<<\n\n>>>");
  });

  test("the provocateur prompt names the length as a plain integer", () => {
    expect(provocateurSystem(750)).toContain("\nDługość: około 750 słów.\n");
    expect(provocateurSystem(1000)).toContain("około 1000 słów");
  });

  test("the redaction prompt holds the level and, when there is one, the author's style", () => {
    const plain = redactionSystem("bledy");
    expect(plain).toBe(
      COMMON_PREAMBLE +
        "\n\nTwoja rola: redaktor. Dostajesz fragment tekstu do przeredagowania.\n" +
        "Popraw WYŁĄCZNIE błędy językowe: ortografię, interpunkcję, gramatykę, literówki. Nie zmieniaj stylu, szyku ani słownictwa, jeśli nie są błędne." +
        "\n\nOdpowiedz WYŁĄCZNIE nową wersją fragmentu — bez wstępu, komentarzy, cudzysłowów ani znaczników. Zachowaj podział na akapity (pusta linia między akapitami). Nie dopisuj treści spoza fragmentu.",
    );
    const styled = redactionSystem("swobodna", "Styl autora:\nkrótkie zdania");
    expect(styled).toContain("bez zmiany treści i wydarzeń.\n\nTrzymaj się stylu autora:\nStyl autora:\nkrótkie zdania\n\nOdpowiedz WYŁĄCZNIE");
  });
});
