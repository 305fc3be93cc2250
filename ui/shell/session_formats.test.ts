import { describe, expect, it } from "vitest";
import { scenesCount, sessionEnd, sessionLength, wordChange } from "./session_formats";

const at = (d: number, h: number, m = 0) => new Date(2026, 4, d, h, m).getTime();

describe("how sessions read", () => {
  it.each([
    [at(14, 9, 5), at(14, 23, 0), "dziś, 09:05"],
    [at(13, 23, 50), at(14, 0, 10), "wczoraj, 23:50"],
    [at(12, 8, 0), at(14, 7, 0), "2 dni temu (12.05)"],
    [at(9, 18, 0), at(14, 7, 0), "5 dni temu (09.05)"],
  ])("a session ended %i, seen at %i: %s", (end, now, text) => {
    expect(sessionEnd(end, now)).toBe(text);
  });

  it.each([
    [0, "1 min"],
    [20_000, "1 min"],
    [7 * 60_000 + 29_000, "7 min"],
    [59 * 60_000, "59 min"],
    [60 * 60_000, "1 h"],
    [125 * 60_000, "2 h 5 min"],
  ])("a session of %i ms lasts %s", (ms, text) => {
    expect(sessionLength(at(14, 10), at(14, 10) + ms)).toBe(text);
  });

  it.each([
    [1, "+1 słowo"],
    [3, "+3 słowa"],
    [0, "+0 słów"],
    [-3, "−3 słowa"],
    [-12_345, "−12\u00a0345 słów"],
  ])("a change of %i words reads %s", (delta, text) => {
    expect(wordChange(delta)).toBe(text);
  });

  it.each([
    [1, "1 scena"],
    [4, "4 sceny"],
    [12, "12 scen"],
    [22, "22 sceny"],
  ])("%i scenes read %s", (n, text) => {
    expect(scenesCount(n)).toBe(text);
  });
});
