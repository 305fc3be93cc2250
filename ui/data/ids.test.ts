import { describe, expect, test } from "vitest";
import { newId, now } from "./ids";

const ULID = /^[0-9A-HJKMNP-TV-Z]{26}$/;

describe("newId", () => {
  test.each([
    [0, "0000000000"],
    [1, "0000000001"],
    [32, "0000000010"],
    [1469918176385, "01ARYZ6S41"],
    [2 ** 48 - 1, "7ZZZZZZZZZ"],
  ])("time %d is written as %s", (time, prefix) => {
    const id = newId(time);
    expect(id).toMatch(ULID);
    expect(id.slice(0, 10)).toBe(prefix);
  });

  test.each([-1, 2 ** 48, 1.5, Number.NaN])("refuses the time %d", (time) => {
    expect(() => newId(time)).toThrow(RangeError);
  });

  test("the random part differs between ids and uses the whole alphabet", () => {
    const ids = Array.from({ length: 2000 }, () => newId(1700000000000));
    expect(new Set(ids).size).toBe(ids.length);
    const used = new Set(ids.flatMap((id) => [...id.slice(10)]));
    expect(used.size).toBe(32);
  });

  test("ids made later sort later", () => {
    const t = now();
    expect(newId(t) < newId(t + 1)).toBe(true);
    expect(newId()).toMatch(ULID);
    expect(newId().slice(0, 10) >= newId(t).slice(0, 10)).toBe(true);
  });
});
