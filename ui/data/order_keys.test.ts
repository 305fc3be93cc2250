import { describe, expect, test } from "vitest";
import { keyBetween, keysBetween } from "./order_keys";

const SMALLEST = "A" + "0".repeat(26);
const LARGEST = "z" + "z".repeat(26);

/** Ordered, valid keys: ascending byte-wise, ASCII digits only, no trailing "0" after the integer part. */
function expectAscendingValidKeys(keys: string[]) {
  for (const k of keys) {
    expect(k).toMatch(/^[0-9A-Za-z]+$/);
    expect(() => keyBetween(k, null)).not.toThrow();
  }
  for (let i = 1; i < keys.length; i++) expect(keys[i - 1] < keys[i]).toBe(true);
}

describe("keyBetween", () => {
  test.each([
    [null, null, "a0"],
    ["a0", null, "a1"],
    ["a9", null, "aA"],
    ["az", null, "b00"],
    ["Zz", null, "a0"],
    [null, "a0", "Zz"],
    [null, "Zz", "Zy"],
    ["a0", "a1", "a0V"],
    ["a0", "a0V", "a0G"],
    ["a0V", "a1", "a0l"],
    ["a0", "a0G", "a08"],
    ["a1", "a0", "a0V"],
    // integer-part boundaries and fractions on either side
    ["b0z", null, "b10"],
    ["bzz", null, "c000"],
    ["Yzz", null, "Z0"],
    [null, "b00", "az"],
    [null, "a0V", "a0"],
    [null, "Z0", "Yzz"],
    [null, "B" + "0".repeat(25), "A" + "z".repeat(26)],
    ["A" + "z".repeat(26), null, "B" + "0".repeat(25)],
    [null, SMALLEST + "1", SMALLEST + "0V"],
    [LARGEST, null, LARGEST + "V"],
    ["a0z", "a1", "a0zV"],
    ["a0", "a01", "a00V"],
    ["a0V", "a0l", "a0d"],
    ["a5", "b00", "a6"],
    ["az", "b00", "azV"],
  ])("keyBetween(%s, %s) = %s", (a, b, expected) => {
    const k = keyBetween(a, b);
    expect(k).toBe(expected);
    if (a !== null && b !== null) expect([a, b].sort()[0] < k && k < [a, b].sort()[1]).toBe(true);
  });

  test.each([
    [SMALLEST, null, "invalid order key: " + SMALLEST],
    [null, SMALLEST, "invalid order key: " + SMALLEST],
    ["b0", null, "invalid order key: b0"],
    ["a", null, "invalid order key: a"],
    ["a10", null, "invalid order key: a10"],
    [null, "a0V0", "invalid order key: a0V0"],
    ["!0", null, "invalid order key head: !"],
    ["0a", "a1", "invalid order key head: 0"],
    ["", null, "invalid order key head: "],
    ["a0", "a0", " >= "],
    ["a0V", "a0V", "V >= V"],
    ["a0Gz", "a0Gz", "Gz >= Gz"],
  ])("keyBetween(%s, %s) fails with %j", (a, b, message) => {
    expect(() => keyBetween(a, b)).toThrow(new Error(message));
  });
});

describe("keysBetween", () => {
  test.each([
    [null, null, 5, ["a0", "a1", "a2", "a3", "a4"]],
    ["a0", "a1", 3, ["a0G", "a0V", "a0l"]],
    [null, "a0", 3, ["Zx", "Zy", "Zz"]],
    [null, null, 0, []],
    [null, null, 1, ["a0"]],
    ["a1", "a0", 3, ["a0G", "a0V", "a0l"]],
    ["a0", "a1", 2, ["a0G", "a0V"]],
  ])("keysBetween(%s, %s, %i)", (a, b, n, expected) => {
    expect(keysBetween(a, b, n)).toEqual(expected);
  });

  test.each([
    [null, null],
    ["a0", null],
    [null, "a0"],
    ["a0", "a1"],
    ["Zz", "a0"],
  ])("keysBetween(%s, %s, 40) gives 40 ascending keys inside the bounds", (a, b) => {
    const keys = keysBetween(a, b, 40);
    expect(keys).toHaveLength(40);
    expectAscendingValidKeys([...(a ? [a] : []), ...keys, ...(b ? [b] : [])]);
  });
});

describe("repeated insertion", () => {
  test("appending walks the digits, then widens the integer part", () => {
    const keys: string[] = [];
    let last: string | null = null;
    for (let i = 0; i < 64; i++) keys.push((last = keyBetween(last, null)));
    expect(keys.slice(0, 12)).toEqual(["a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "aA", "aB"]);
    expect(keys.slice(60)).toEqual(["ay", "az", "b00", "b01"]);
    expectAscendingValidKeys(keys);
  });

  test("inserting at the front goes below a0 with upper-case heads", () => {
    const keys: string[] = [];
    let first = "a0";
    for (let i = 0; i < 70; i++) keys.unshift((first = keyBetween(null, first)));
    expect(keys.slice(-3)).toEqual(["Zx", "Zy", "Zz"]);
    expect(keys[keys.length - 62]).toBe("Z0");
    expect(keys[keys.length - 63]).toBe("Yzz");
    expectAscendingValidKeys([...keys, "a0"]);
  });

  test("inserting again and again just after the same item", () => {
    const made: string[] = [];
    let newest = "a1";
    for (let i = 0; i < 30; i++) made.push((newest = keyBetween("a0", newest)));
    expect(made.slice(0, 8)).toEqual(["a0V", "a0G", "a08", "a04", "a02", "a01", "a00V", "a00G"]);
    expectAscendingValidKeys(["a0", ...[...made].reverse(), "a1"]);
    // the fraction grows by one digit every five or six insertions
    expect(made[made.length - 1].length).toBeLessThanOrEqual(2 + Math.ceil(30 / 5));
  });

  test("inserting again and again just before the same item", () => {
    const made: string[] = [];
    let newest = "a0";
    for (let i = 0; i < 30; i++) made.push((newest = keyBetween(newest, "a1")));
    expect(made.slice(0, 7)).toEqual(["a0V", "a0l", "a0t", "a0x", "a0z", "a0zV", "a0zl"]);
    expectAscendingValidKeys(["a0", ...made, "a1"]);
    expect(made[made.length - 1].length).toBeLessThanOrEqual(2 + Math.ceil(30 / 5));
  });

  test("the seeded template keys a0 to a5 are valid and a new one follows the largest", () => {
    const seeded = ["a0", "a1", "a2", "a3", "a4", "a5"];
    for (const k of seeded) expect(() => keyBetween(k, null)).not.toThrow();
    expect(keyBetween(seeded[seeded.length - 1], null)).toBe("a6");
  });

  test("random insertions between neighbours keep every key unique and ordered", () => {
    // A fixed linear congruential sequence keeps the run reproducible.
    let seed = 12345;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed % n;
    };
    const keys: string[] = [];
    for (let i = 0; i < 500; i++) {
      const at = next(keys.length + 1);
      keys.splice(at, 0, keyBetween(keys[at - 1] ?? null, keys[at] ?? null));
    }
    expectAscendingValidKeys(keys);
    expect(new Set(keys).size).toBe(500);
  });
});
