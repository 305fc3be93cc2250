// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { getState } from "../data/app_state";
import { createNovel } from "../data/session";
import { host } from "../host/api";
import { useTestHost } from "../test/harness";
import { DraftDialog } from "./draft_dialog";
import { draftDoc, type Draft } from "./drafts";

useTestHost();

afterEach(() => cleanup());

describe("the draft dialog", () => {
  it("adds the draft as a version of its scene, reloads the scene page and closes", async () => {
    await createNovel("Szkice");
    const sceneId = getState().selectedId!;
    const text = "Mira stanęła w progu.\n\n— Gdzie on jest?";
    const draft: Draft = { id: "d1", sceneId, kind: "alternatywa", instruction: "", text, kept: false, createdAt: 1 };
    const onClose = vi.fn();
    const nonce = getState().reloadNonce;
    render(<DraftDialog draft={draft} onClose={onClose} onChanged={() => undefined} />);

    const button = screen.getByRole("button", { name: "Jako wersja sceny" });
    expect(button.title).toBe("Szkic stanie się wersją alternatywną sceny (zakładka nad tekstem) — możesz go przerabiać obok swojego tekstu");
    fireEvent.click(button);

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const rows = await host.query("SELECT name, doc, words FROM scene_variant WHERE scene_id = ?", [sceneId]);
    expect(rows).toHaveLength(1);
    expect(rows[0]!.name).toMatch(/^Szkic AI — /);
    expect(JSON.parse(String(rows[0]!.doc))).toEqual(draftDoc(text));
    expect(rows[0]!.words).toBe(7);
    expect(getState().reloadNonce).toBe(nonce + 1);
    expect(await host.query("SELECT count(*) AS n FROM scene_text WHERE scene_id = ?", [sceneId])).toEqual([{ n: 0 }]);
  });
});
