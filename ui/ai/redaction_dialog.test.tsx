// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, test } from "vitest";
import { updateAiSettings } from "../data/ai_settings";
import { listRevisions } from "../data/scene_text";
import { doc, p, t } from "../doc/test_docs";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { textAnswer } from "../test/ai_standin.mjs";
import { editorTestHooks, openSceneEditor, sceneWith } from "./comment_test_kit";
import { CUT_ANSWER, NOT_OPEN, REVISION_REASON } from "./redaction";
import { RedactionDialog, sharedScrollTop } from "./redaction_dialog";

useTestHost();
const service = useAiService();

editorTestHooks();

const TEXT = "Ala ma kota i psa.";
const FRAGMENT = { from: 1, to: 19, text: TEXT };

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const proposalBox = () => screen.getByRole("textbox", { name: "Propozycja AI" }) as HTMLTextAreaElement;
const rows = () => screen.queryAllByRole("checkbox").filter((box) => box.closest("li") !== null) as HTMLInputElement[];
const summary = () => screen.getByText(/^Zmiany \(/).textContent;

async function openDialog(sceneId: string, onClose: () => void = () => undefined) {
  render(<RedactionDialog sceneId={sceneId} fragment={FRAGMENT} onClose={onClose} />);
}

async function propose(answer: string, options: Record<string, unknown> = {}) {
  service.standin.script(textAnswer(answer, options));
  service.platform.answers.push("Tak, wyślij");
  fireEvent.click(button("Zaproponuj"));
  await waitFor(() => expect(screen.queryByRole("button", { name: "Przerwij" })).toBeNull());
}

describe("the redaction dialog", () => {
  it("starts at the setting's level with the estimate, then shows the changes of the answer, all chosen", async () => {
    const id = await sceneWith(doc(p(t(TEXT))));
    updateAiSettings({ intervention: "bledy" });
    await openDialog(id);
    expect((screen.getByRole("combobox", { name: "Poziom redakcji" }) as HTMLSelectElement).value).toBe("bledy");
    expect(button("Zaproponuj").title).toMatch(/^Szacowany koszt: /);
    expect(proposalBox().readOnly).toBe(true);
    expect(proposalBox().placeholder).toMatch(/^Kliknij „Zaproponuj”\. AI dostanie tylko ten fragment i trochę tekstu wokół \(ok\. .+\)\.$/);
    expect([button("Zastosuj wybrane zmiany").disabled, button("Zastosuj całą propozycję").disabled]).toEqual([true, true]);

    await propose("  Ala miała kota i kanarka.\n", { usage: { input_tokens: 100000, output_tokens: 1000 } });
    expect(proposalBox().value).toBe("Ala miała kota i kanarka.");
    expect(proposalBox().readOnly).toBe(false);
    expect(summary()).toBe("Zmiany (2 z 2 wybranych)");
    expect(rows().map((r) => r.closest("li")!.textContent)).toEqual(["ma miała", "psa kanarka"]);
    expect(screen.getByText(/^· koszt: \$/)).toBeTruthy();
    expect(button("Wygeneruj ponownie")).toBeTruthy();
    expect([button("Zastosuj wybrane zmiany").disabled, button("Zastosuj całą propozycję").disabled]).toEqual([false, false]);
  });

  it("keeps a rejected change rejected when the proposal is edited, and applies only the chosen ones", async () => {
    const id = await sceneWith(doc(p(t(TEXT))));
    const editor = await openSceneEditor(id);
    let closed = 0;
    await openDialog(id, () => closed++);
    await propose("Ala miała kota i kanarka.");
    fireEvent.click(rows()[1]!);
    expect(summary()).toBe("Zmiany (1 z 2 wybranych)");
    // An edit ahead of the rejected change renumbers the changes.
    fireEvent.change(proposalBox(), { target: { value: "Ola miała kota i kanarka." } });
    expect(rows().map((r) => [r.closest("li")!.textContent, r.checked])).toEqual([
      ["Ala ma Ola miała", true],
      ["psa kanarka", false],
    ]);
    service.platform.answers.push("Zastosuj");
    await act(async () => fireEvent.click(button("Zastosuj wybrane zmiany")));
    await waitFor(() => expect(closed).toBe(1));
    expect(editor.state.doc.textContent).toBe("Ola miała kota i psa.");
    expect((await listRevisions(id)).map((r) => r.reason)).toContain(REVISION_REASON);
  });

  test.each([
    ["all unchecked", "żadna", "Zmiany (0 z 2 wybranych)"],
    ["all checked again", "wszystkie", "Zmiany (2 z 2 wybranych)"],
  ])("%s", async (_, link, expected) => {
    const id = await sceneWith(doc(p(t(TEXT))));
    await openDialog(id);
    await propose("Ala miała kota i kanarka.");
    fireEvent.click(button("żadna"));
    fireEvent.click(button(link));
    expect(summary()).toBe(expected);
    // Unchecked changes never disable applying.
    expect(button("Zastosuj wybrane zmiany").disabled).toBe(false);
  });

  it("shows a proposal equal to the text as no changes, with only the whole proposal to apply", async () => {
    const id = await sceneWith(doc(p(t(TEXT))));
    await openDialog(id);
    await propose(TEXT);
    expect(screen.getByText("Brak zmian.")).toBeTruthy();
    expect([button("Zastosuj wybrane zmiany").disabled, button("Zastosuj całą propozycję").disabled]).toEqual([true, false]);
  });

  it("shows a cut answer and its cost, but will not apply it", async () => {
    const id = await sceneWith(doc(p(t(TEXT))));
    await openDialog(id);
    await propose("Ala miała", { stopReason: "max_tokens", usage: { input_tokens: 100000, output_tokens: 1000 } });
    expect(proposalBox().value).toBe("Ala miała");
    expect(screen.getByRole("alert").textContent).toBe(CUT_ANSWER);
    expect(screen.getByText(/^· koszt: \$/)).toBeTruthy();
    expect([button("Zastosuj wybrane zmiany").disabled, button("Zastosuj całą propozycję").disabled]).toEqual([true, true]);
  });

  it("proposes on Enter in the wish field with the wish sent, and a stopped call shows nothing", async () => {
    const id = await sceneWith(doc(p(t(TEXT))));
    await openDialog(id);
    service.standin.script(textAnswer("Ala miała kota i psa.", { gateAfter: 2 }));
    service.platform.answers.push("Tak, wyślij");
    const wish = screen.getByPlaceholderText("Własne życzenie (opcjonalnie), np. mniej opisów, więcej napięcia");
    fireEvent.change(wish, { target: { value: "  krócej " } });
    fireEvent.keyDown(wish, { key: "Enter" });
    await service.standin.atGate();
    const body = service.standin.posts[0]!.body as { messages: Array<{ content: unknown }> };
    expect(JSON.stringify(body.messages[0]!.content)).toContain("Dodatkowe życzenie autora: krócej\\n\\n");
    fireEvent.click(button("Przerwij"));
    service.standin.release();
    await waitFor(() => expect(screen.queryByRole("button", { name: "Przerwij" })).toBeNull());
    expect(screen.queryByRole("alert")).toBeNull();
    expect(button("Zaproponuj")).toBeTruthy();
    expect(proposalBox().value).toBe("");
  });

  it("tells the scene is not open and stays open", async () => {
    const id = await sceneWith(doc(p(t(TEXT))));
    let closed = 0;
    await openDialog(id, () => closed++);
    await propose("Ala miała kota i psa.");
    await act(async () => fireEvent.click(button("Zastosuj całą propozycję")));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(NOT_OPEN));
    expect(closed).toBe(0);
  });
});

test.each([
  [{ scrollTop: 0, scrollHeight: 500, clientHeight: 100 }, { scrollHeight: 900, clientHeight: 100 }, 0],
  [{ scrollTop: 200, scrollHeight: 500, clientHeight: 100 }, { scrollHeight: 900, clientHeight: 100 }, 400],
  [{ scrollTop: 0, scrollHeight: 100, clientHeight: 100 }, { scrollHeight: 900, clientHeight: 100 }, 0],
])("shared scrolling from %j to %j goes to %d", (source, target, expected) => {
  expect(sharedScrollTop(source, target)).toBe(expected);
});
