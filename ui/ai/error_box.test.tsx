// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { getState, resetAppState } from "../data/app_state";
import { AiError } from "./ai_error";
import { AiErrorBox } from "./error_box";

afterEach(() => {
  cleanup();
  resetAppState();
});

describe("the AI error box", () => {
  it.each([
    ["nothing", null],
    ["nothing", undefined],
    ["a cancelled call", new AiError("anulowano", "Anulowano.")],
  ])("shows nothing for %s", (_name, error) => {
    const { container } = render(<AiErrorBox error={error} />);
    expect(container.innerHTML).toBe("");
  });

  it.each([
    ["klucz", true],
    ["budzet", true],
    ["siec", false],
    ["odmowa", false],
    ["inne", false],
  ] as const)("shows a %s error as text, with the way to the settings: %s", (kind, toSettings) => {
    const message = "<b>Błąd</b> serwera";
    const { container } = render(<AiErrorBox error={new AiError(kind, message)} />);
    const box = container.querySelector(".ai-error")!;
    expect(box.textContent).toContain(message);
    expect(box.querySelector("b")).toBeNull();
    const button = screen.queryByRole("button", { name: "Ustawienia AI" });
    expect(button !== null).toBe(toSettings);
    if (button) {
      fireEvent.click(button);
      expect(getState().aiSettingsOpen).toBe(true);
    }
  });

  it("shows other failures by their message, a bare host text too", () => {
    render(<AiErrorBox error="Żaden projekt nie jest otwarty" />);
    expect(screen.getByRole("alert").textContent).toBe("Żaden projekt nie jest otwarty");
    expect(screen.queryByRole("button")).toBeNull();
  });
});
