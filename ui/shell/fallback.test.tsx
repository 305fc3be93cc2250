// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { cleanupAfterEach } from "../test/render_hooks";
import { scheduleSave } from "../data/save_queue";
import { FallbackBoundary, failureDetails } from "./fallback";

cleanupAfterEach(() => vi.restoreAllMocks());

let broken = true;
function Fragile() {
  if (broken) throw new Error("Nie da się narysować sceny");
  return <p>Scena</p>;
}

describe("the fallback screen", () => {
  it("replaces the window after a drawing failure, with the message, and draws again on request", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    broken = true;
    render(
      <FallbackBoundary>
        <Fragile />
      </FallbackBoundary>,
    );
    expect(screen.getByRole("heading").textContent).toBe("Coś poszło nie tak w oknie aplikacji");
    expect(screen.getByText("Twój tekst jest bezpieczny — wszystko, co pokazywało „zapisano”, jest w pliku projektu.")).toBeTruthy();
    expect(document.querySelector(".fallback-details")!.textContent!.split("\n")[0]).toBe("Nie da się narysować sceny");
    broken = false;
    fireEvent.click(screen.getByRole("button", { name: "Spróbuj ponownie" }));
    expect(screen.getByText("Scena")).toBeTruthy();
  });

  it("starts the view over only after pending saves are written, and shows why when they cannot be", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    broken = true;
    const reload = vi.fn();
    render(
      <FallbackBoundary reload={reload}>
        <Fragile />
      </FallbackBoundary>,
    );
    scheduleSave("k", () => Promise.reject("Plik projektu jest tylko do odczytu"), 60_000);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Uruchom widok od nowa" })));
    expect(reload).not.toHaveBeenCalled();
    expect(document.querySelector(".fallback-details")!.textContent).toBe("Plik projektu jest tylko do odczytu");

    const order: string[] = [];
    scheduleSave("k", () => void order.push("saved"), 60_000);
    reload.mockImplementation(() => order.push("reload"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Uruchom widok od nowa" })));
    expect(order).toEqual(["saved", "reload"]);
  });

  it("keeps the message and four lines of the call trace", () => {
    const error = new Error("Zepsute");
    error.stack = ["Error: Zepsute", "a@x:1", "b@x:2", "", "c@x:3", "d@x:4", "e@x:5"].join("\n");
    expect(failureDetails(error)).toBe("Zepsute\na@x:1\nb@x:2\nc@x:3\nd@x:4");
    const webkit = new Error("Inne");
    webkit.stack = "f@y:1\ng@y:2";
    expect(failureDetails(webkit)).toBe("Inne\nf@y:1\ng@y:2");
    expect(failureDetails("tekst")).toBe("tekst");
  });
});
