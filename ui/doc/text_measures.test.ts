import { describe, expect, test } from "vitest";
import { countText, formatNumber, localDay, normalizeForSearch, pagesLabel, pluralPl, wordsLabel } from "./text_measures";

const NBSP = "\u00a0";

describe("countText", () => {
  test.each([
    ["", 0, 0],
    ["słowo", 1, 5],
    ["biało-czerwony", 1, 14],
    ["rock'n'roll", 1, 11],
    ["2024", 1, 4],
    ["e-mail", 1, 6],
    ["Jean-Luc", 1, 8],
    ["d’Artagnan", 1, 10],
    ["-", 0, 1],
    ["—", 0, 1],
    ["...", 0, 3],
    ["…", 0, 1],
    ["a - b", 2, 5],
    ["a--b", 2, 4],
    ["a-'b", 2, 4],
    ["koniec-", 1, 7],
    ["-początek", 1, 9],
    ["'cytat'", 1, 7],
    ["Ala ma kota, a kot ma Alę.", 7, 26],
    ["Zażółć gęślą jaźń", 3, 17],
    ["  wiele   spacji\tmiędzy  ", 3, 25],
    ["ab\ncd", 2, 4],
    ["ab\r\ncd", 2, 5],
    ["jeden\n\ndwa", 2, 8],
    ["ab\ncd\n", 2, 4],
    ["😀 emoji", 1, 7],
    ["𝐀𝐁𝐂", 1, 3],
    ["Ζεύς", 1, 4],
    ["Żółw" + NBSP + "pełza", 2, 10],
    // combining marks continue the word they follow
    ["żółw".normalize("NFD"), 1, 6],
    ["Zażółć gęślą jaźń".normalize("NFD"), 3, 25],
    ["e\u0301-mail", 1, 7],
    ["\u0301", 0, 1],
    [" \u0301 a", 1, 4],
    ["a-\u0301b", 2, 4],
  ])("%j has %i words and %i characters", (text, words, chars) => {
    expect(countText(text)).toEqual({ words, chars });
  });

  test("a decomposed text counts the same words as its composed form", () => {
    const prose = "Źdźbło trawy, łódź i gżegżółka — „Żółte jabłka”, rzekła pani Róża. Świt? Ćma!";
    const composed = countText(prose);
    expect(countText(prose.normalize("NFD")).words).toBe(composed.words);
    expect(composed.words).toBe(12);
  });
});

describe("pluralPl and wordsLabel", () => {
  test.each([
    [1, "słowo"],
    [2, "słowa"],
    [3, "słowa"],
    [4, "słowa"],
    [22, "słowa"],
    [104, "słowa"],
    [0, "słów"],
    [5, "słów"],
    [11, "słów"],
    [12, "słów"],
    [13, "słów"],
    [14, "słów"],
    [21, "słów"],
    [112, "słów"],
    [1000, "słów"],
    [-1, "słów"],
    [-2, "słów"],
  ])("pluralPl(%i) is %s", (n, form) => {
    expect(pluralPl(n, "słowo", "słowa", "słów")).toBe(form);
  });

  test.each([
    [1, "1 słowo"],
    [3, "3 słowa"],
    [12, "12 słów"],
    [22, "22 słowa"],
    [1234, "1234 słowa"],
    [12345, `12${NBSP}345 słów`],
  ])("wordsLabel(%i) is %j", (n, label) => {
    expect(wordsLabel(n)).toBe(label);
  });
});

describe("formatNumber", () => {
  test.each([
    [0, "0"],
    [999, "999"],
    [1234, "1234"],
    [12345, `12${NBSP}345`],
    [1234567, `1${NBSP}234${NBSP}567`],
    [-12345, `-12${NBSP}345`],
    [2.5, "2,5"],
    [1234.5, "1234,5"],
  ])("%d is written %j", (n, text) => {
    expect(formatNumber(n)).toBe(text);
  });
});

describe("pagesLabel", () => {
  test.each([
    [0, "0,0 str. znorm. · 0,0 ark."],
    [1800, "1,0 str. znorm. · 0,0 ark."],
    [2700, "1,5 str. znorm. · 0,1 ark."],
    [18000, "10 str. znorm. · 0,5 ark."],
    [18900, "10,5 str. znorm. · 0,5 ark."],
    [400000, "222,2 str. znorm. · 10 ark."],
    [4000000, `2222,2 str. znorm. · 100 ark.`],
    [40000000, `22${NBSP}222,2 str. znorm. · 1000 ark.`],
  ])("%i characters: %j", (chars, label) => {
    expect(pagesLabel(chars)).toBe(label);
  });
});

describe("normalizeForSearch", () => {
  test.each([
    ["Łódź", "lodz"],
    ["ZAŻÓŁĆ GĘŚLĄ JAŹŃ", "zazolc gesla jazn"],
    ["żółw".normalize("NFD"), "zolw"],
    ["Crème Brûlée", "creme brulee"],
    ["bez zmian 123", "bez zmian 123"],
  ])("%j → %j", (text, folded) => {
    expect(normalizeForSearch(text)).toBe(folded);
  });
});

describe("localDay", () => {
  test.each([
    [new Date(2024, 0, 5, 0, 0, 0).getTime(), "2024-01-05"],
    [new Date(2024, 11, 31, 23, 59, 59, 999).getTime(), "2024-12-31"],
    [new Date(999, 8, 9, 12).getTime(), "0999-09-09"],
  ])("%d is %s", (time, day) => {
    expect(localDay(time)).toBe(day);
  });
});
