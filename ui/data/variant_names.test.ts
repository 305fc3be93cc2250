import { describe, expect, it } from "vitest";
import { currentVersionName, newVersionName } from "./variant_names";

describe("version names", () => {
  it.each([
    [0, "Wersja B"],
    [1, "Wersja C"],
    [24, "Wersja Z"],
    [25, "Wersja AA"],
    [26, "Wersja AB"],
    [50, "Wersja AZ"],
    [51, "Wersja BA"],
    [700, "Wersja ZZ"],
    [701, "Wersja AAA"],
  ])("after %i alternatives the next is %s", (existing, name) => {
    expect(newVersionName(existing)).toBe(name);
  });

  it.each([
    ["", "Wersja A"],
    [null, "Wersja A"],
    ["Pierwsza", "Pierwsza"],
  ])("the current version stored as %j is shown as %s", (stored, shown) => {
    expect(currentVersionName(stored)).toBe(shown);
  });
});
