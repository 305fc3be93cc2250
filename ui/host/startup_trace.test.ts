// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { startupMark } from "./startup_trace";

afterEach(() => {
  vi.restoreAllMocks();
  history.replaceState(null, "", "/");
});

describe("start-up moments", () => {
  it.each([
    ["/index.html?trace=startup", true],
    ["/index.html", false],
    ["/index.html?trace=other", false],
  ])("at %s marks the timeline once and writes the moment out only when tracing (%s)", (url, written) => {
    history.replaceState(null, "", url);
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const name = `moment-${url.length}-${written}`;
    const before = Date.now();
    startupMark(name);
    startupMark(name);
    expect(performance.getEntriesByName(`kalamo:${name}`)).toHaveLength(1);
    expect(info).toHaveBeenCalledTimes(written ? 1 : 0);
    if (written) {
      const [, moment, at] = String(info.mock.calls[0]![0]).split("|");
      expect(moment).toBe(name);
      // Wall-clock time, to be set against the launch time taken outside the page.
      expect(Math.abs(Number(at) - before)).toBeLessThan(60_000);
    }
  });
});
