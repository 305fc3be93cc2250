// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LOADING_DELAY_MS, lazyPart, PartBoundary } from "./lazy_part";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A part whose code arrives when the test says so. */
function heldPart() {
  let arrive!: () => void;
  const arrived = new Promise<void>((r) => (arrive = r));
  let loads = 0;
  const Part = lazyPart(async () => {
    loads++;
    await arrived;
    return function Counter({ label }: { label: string }) {
      const [n, setN] = useState(0);
      return (
        <button type="button" onClick={() => setN(n + 1)}>
          {label} {n}
        </button>
      );
    };
  });
  return { Part, arrive: () => act(async () => arrive()), loads: () => loads };
}

describe("parts loaded on first use", () => {
  it("shows nothing while a quick load runs, a note once it takes long, and the part when its code arrives", async () => {
    vi.useFakeTimers();
    const { Part, arrive } = heldPart();
    render(
      <PartBoundary>
        <Part label="Plan" />
      </PartBoundary>,
    );
    expect(document.querySelector(".part-loading")?.textContent).toBe("");
    await act(async () => void vi.advanceTimersByTime(LOADING_DELAY_MS - 1));
    expect(screen.queryByText("Wczytywanie…")).toBeNull();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(screen.getByText("Wczytywanie…")).toBeTruthy();
    vi.useRealTimers();
    await arrive();
    expect(await screen.findByRole("button", { name: "Plan 0" })).toBeTruthy();
    expect(document.querySelector(".part-loading")).toBeNull();
  });

  it("loads the code once, draws at once when preloaded, and keeps a drawn part's state when it draws again", async () => {
    const { Part, arrive, loads } = heldPart();
    const preloaded = Part.preload();
    await arrive();
    await preloaded;
    const { rerender } = render(<Part label="Karty" />);
    // No boundary is needed: the loaded part never waits.
    const button = screen.getByRole("button", { name: "Karty 0" });
    act(() => button.click());
    rerender(<Part label="Postacie" />);
    expect(screen.getByRole("button", { name: "Postacie 1" })).toBe(button);
    render(<Part label="Świat" />);
    expect(screen.getByRole("button", { name: "Świat 0" })).toBeTruthy();
    expect(loads()).toBe(1);
  });

  it("tries a failed load again on the next drawing", async () => {
    let attempt = 0;
    const Part = lazyPart(async () => {
      if (++attempt === 1) throw new Error("sieć");
      return () => <p>Gotowe</p>;
    });
    await expect(Part.preload()).rejects.toThrow("sieć");
    render(
      <PartBoundary>
        <Part />
      </PartBoundary>,
    );
    expect(await screen.findByText("Gotowe")).toBeTruthy();
    expect(attempt).toBe(2);
  });
});
