// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getState } from "../data/app_state";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { doc, p, t } from "../doc/test_docs";
import { host } from "../host/api";
import { useFakePlatform, type FakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach, stubLayout } from "../test/render_hooks";
import { editorFor } from "./editor_registry";
import { SceneActions } from "./scene_actions";
import { SceneEditor } from "./scene_editor";

useTestHost();
let platform: FakePlatform;

beforeAll(stubLayout);

beforeEach(() => {
  platform = useFakePlatform();
});

cleanupAfterEach(() => vi.restoreAllMocks());

/** The selected scene of a new novel holding "Raz dwa." / "Trzy.", shown with its actions; its id. */
async function scenePage(withEditor = true): Promise<string> {
  await createNovel("Organizacja");
  const id = getState().selectedId!;
  await saveSceneText(id, doc(p(t("Raz dwa.")), p(t("Trzy."))), "Raz dwa.\n\nTrzy.", { words: 3, chars: 15 });
  render(
    <>
      <SceneActions sceneId={id} />
      {withEditor && <SceneEditor sceneId={id} autoFocus={false} />}
    </>,
  );
  if (withEditor) await waitFor(() => expect(editorFor(id)?.getText()).toBe("Raz dwa.\n\nTrzy."));
  return id;
}

const scenes = () => Object.values(getState().nodes).filter((n) => n.kind === "scene" && n.deletedAt === null);

describe("organising a scene", () => {
  it("asks first, then splits at the caret with the editors read-only under the cover, and gives editing back", async () => {
    const id = await scenePage();
    const editor = editorFor(id)!;
    act(() => void editor.commands.setTextSelection(4));
    const seen: Array<{ editable: boolean; cover: string | undefined; disabled: boolean }> = [];
    const exec = host.exec;
    vi.spyOn(host, "exec").mockImplementation((statements) => {
      seen.push({
        editable: editor.isEditable,
        cover: document.querySelector(".busy-cover")?.textContent ?? undefined,
        disabled: screen.getByText("Podziel przy kursorze…").hasAttribute("disabled"),
      });
      return exec(statements);
    });
    platform.answers.push("Wykonaj");

    fireEvent.click(screen.getByText("Podziel przy kursorze…"));

    await waitFor(() => expect(scenes()).toHaveLength(2));
    expect(platform.messages).toEqual([
      {
        text: "Podzielić scenę przy kursorze? Plan i powiązania zostaną skopiowane do nowej sceny. Oryginał pozostanie w historii.",
        options: expect.objectContaining({ title: "Podziel scenę", buttons: { ok: "Wykonaj", cancel: "Anuluj" } }),
      },
    ]);
    // Every write of the operation (the batch, then the reload's) ran locked and covered.
    expect(seen.length).toBeGreaterThan(0);
    expect(seen).toEqual(seen.map(() => ({ editable: false, cover: "Zapisuję zmiany…", disabled: true })));
    const created = getState().selectedId!;
    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id IN (?, ?) ORDER BY scene_id = ?", [id, created, created])).toEqual([
      { plain: "Raz" },
      { plain: " dwa.\n\nTrzy." },
    ]);
    await waitFor(() => expect(document.querySelector(".busy-cover")).toBeNull());
    expect(editor.isDestroyed || editor.isEditable).toBe(true);
    expect(screen.getByText("Połącz z następną…").hasAttribute("disabled")).toBe(false);
  });

  it("does nothing when the author answers „Anuluj”", async () => {
    await scenePage();
    platform.answers.push("Anuluj");
    fireEvent.click(screen.getByText("Połącz z następną…"));
    await waitFor(() => expect(platform.messages).toHaveLength(1));
    expect(platform.messages[0]!.options).toMatchObject({ title: "Połącz sceny" });
    expect(await host.query("SELECT count(*) AS n FROM scene_revision WHERE reason = 'przed-polaczeniem'")).toEqual([{ n: 0 }]);
    expect(document.querySelector(".busy-cover")).toBeNull();
  });

  it("shows a failure in red under the buttons and leaves the editor editable", async () => {
    const id = await scenePage();
    platform.answers.push("Wykonaj");
    fireEvent.click(screen.getByText("Połącz z następną…"));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe("Brak następnej sceny w tym rozdziale.");
    expect(alert.className).toBe("scene-actions-error");
    expect(editorFor(id)!.isEditable).toBe(true);
    expect(screen.getByText("Połącz z następną…").hasAttribute("disabled")).toBe(false);
    expect(document.querySelector(".busy-cover")).toBeNull();
  });

  it("asks nothing while the scene has no live editor", async () => {
    await scenePage(false);
    fireEvent.click(screen.getByText("Podziel przy kursorze…"));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(platform.messages).toEqual([]);
  });
});
