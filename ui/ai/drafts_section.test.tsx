// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, describe, expect, it } from "vitest";
import { updateAiSettings, type AiMode } from "../data/ai_settings";
import { getState } from "../data/app_state";
import { updateNode } from "../data/tree_ops";
import { doc, p, t } from "../doc/test_docs";
import { host } from "../host/api";
import { useAiService } from "../test/ai_service";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { httpError, stall, textAnswer } from "../test/ai_standin.mjs";
import { AiPanel } from "./ai_panel";
import { sceneWith, stubLayout } from "./comment_test_kit";
import { draftPreview } from "./drafts_section";

useTestHost();
const service = useAiService();

beforeAll(() => {
  stubLayout();
});

cleanupAfterEach();

const button = (name: string) => screen.queryByRole("button", { name }) as HTMLButtonElement | null;
const request = () => screen.getByLabelText("Prośba do współautora") as HTMLTextAreaElement;
const draftCount = async () => Number((await host.query("SELECT count(*) AS n FROM ai_draft"))[0]!.n);

async function panel(mode: AiMode, plan = "Mira szuka brata.") {
  const id = await sceneWith(doc(p(t("Mira weszła do karczmy."))));
  await updateNode(id, { summary: plan });
  updateAiSettings({ mode });
  render(<AiPanel />);
  await screen.findByText(/^Szkice tej sceny/);
  return id;
}

describe("the drafts section of the AI panel", () => {
  it("writes a provocateur draft at the chosen length, lists it and opens it in the dialog", async () => {
    await panel("prowokator");
    expect(screen.getByText("Szkice tej sceny (0)")).toBeTruthy();
    expect(screen.getByText("Nic tu jeszcze nie ma.")).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "1000" } });
    service.standin.script(textAnswer("Mira stanęła w progu.\n\n— Gdzie on jest?\n— Nie wiem."));
    service.platform.answers.push("Tak, wyślij");

    fireEvent.click(button("Wersja dialogowa")!);

    await screen.findByRole("dialog", { name: "Szkic: Wersja dialogowa" });
    expect(service.standin.posts[0]!.body.system).toContain("Długość: około 1000 słów.");
    expect(screen.getByText("Szkice tej sceny (1)")).toBeTruthy();
    expect(document.querySelector(".draft-row-head")!.textContent).toMatch(/^Wersja dialogowa 9 słów · /);
    expect([...document.querySelectorAll(".draft-text p")].map((el) => el.textContent)).toEqual(["Mira stanęła w progu.", "— Gdzie on jest?\n— Nie wiem."]);
  });

  it("stops a draft while it streams: the preview goes, nothing is shown or stored", async () => {
    await panel("prowokator");
    service.standin.script(stall(textAnswer("Mira zamarła. Ktoś stał za drzwiami.", { deltas: 2 }), 5));
    service.platform.answers.push("Tak, wyślij");

    fireEvent.click(button("Pierwszy szkic")!);
    await waitFor(() => expect(document.querySelector(".draft-preview")?.textContent).toMatch(/^Mira/));
    expect(button("Zaskocz mnie")!.disabled).toBe(true);
    fireEvent.click(button("Przerwij")!);

    await waitFor(() => expect(document.querySelector(".draft-preview")).toBeNull());
    expect(document.querySelector(".ai-error")).toBeNull();
    expect(button("Pierwszy szkic")!.disabled).toBe(false);
    expect(await draftCount()).toBe(0);
  });

  it("refuses a scene without a plan or text in the error box", async () => {
    const id = await sceneWith(doc(p()));
    updateAiSettings({ mode: "prowokator" });
    render(<AiPanel />);
    await screen.findByText("Szkice tej sceny (0)");
    expect(getState().nodes[id]!.summary).toBe("");
    fireEvent.click(button("Zaskocz mnie")!);
    await screen.findByText(/^Opisz najpierw w planie sceny/);
    expect(service.standin.posts).toEqual([]);
  });

  it("starts a request from a quick button, needs text to send, and keeps the request when the call fails", async () => {
    await panel("wspolautor");
    expect(button("Napisz")!.disabled).toBe(true);
    fireEvent.click(button("Fragment sceny")!);
    expect(request().value).toBe("Napisz fragment sceny, w którym ");
    fireEvent.click(button("Dialog")!);
    expect(request().value).toBe("Napisz dialog: ");
    fireEvent.change(request(), { target: { value: "Napisz dialog: Mira i karczmarz" } });
    service.standin.script(httpError(500));
    service.platform.answers.push("Tak, wyślij");

    await act(async () => {
      fireEvent.click(button("Napisz")!);
    });

    await waitFor(() => expect(document.querySelector(".ai-drafts .ai-error")).not.toBeNull());
    expect(request().value).toBe("Napisz dialog: Mira i karczmarz");
    expect(await draftCount()).toBe(0);
  });

  it("shows the request of a co-author draft in its row and dialog", async () => {
    await panel("wspolautor");
    fireEvent.change(request(), { target: { value: "Opis karczmy nocą" } });
    service.standin.script(textAnswer("Dym wisiał pod powałą."));
    service.platform.answers.push("Tak, wyślij");
    fireEvent.click(button("Napisz")!);

    await screen.findByRole("dialog", { name: "Szkic: Współautor" });
    expect(screen.getByText("Prośba: „Opis karczmy nocą”")).toBeTruthy();
    expect(document.querySelector(".draft-row-request")!.textContent).toBe("„Opis karczmy nocą”");
  });

  it.each([
    ["a short text whole", "Krótko.", "Krótko."],
    ["a long text cut to 220 characters with “…”", "x".repeat(230), "x".repeat(220) + "…"],
  ])("previews %s", (_, text, shown) => {
    expect(draftPreview(text)).toBe(shown);
  });
});
