// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { getState, selectNode } from "../data/app_state";
import { setPrefs } from "../data/prefs";
import { discardPendingSaves, flushAll, flushSave } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode } from "../data/tree_ops";
import { listVariants } from "../data/variants";
import { doc, p, t } from "../doc/test_docs";
import { host } from "../host/api";
import { useFakePlatform, type FakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { stubLayout } from "../test/render_hooks";
import { editorFor, liveEditors } from "./editor_registry";
import { ManuscriptView } from "./manuscript_view";

useTestHost();
let platform: FakePlatform;

beforeAll(stubLayout);

afterEach(async () => {
  cleanup();
  await flushAll().catch(() => undefined);
  discardPendingSaves();
  setPrefs({ focus: false });
});

const tabs = () => [...document.querySelectorAll(".variant-tab, .variant-name-input")].map((e) => (e instanceof HTMLInputElement ? `[${e.value}]` : e.textContent));
const chosenTab = () => document.querySelector(".variant-tab.chosen")?.textContent;
const shownText = () => document.querySelector(".manuscript .ProseMirror")?.textContent;

/** A novel whose selected scene has the given text, shown in the manuscript view. */
async function scenePage(text = "Obecny tekst."): Promise<string> {
  platform = useFakePlatform();
  await createNovel("Wersje");
  const scene = getState().selectedId!;
  await saveSceneText(scene, doc(p(t(text))), text, { words: 2, chars: text.length });
  render(<ManuscriptView />);
  await waitFor(() => expect(shownText()).toBe(text));
  return scene;
}

async function addVersion(entry: "Kopia obowiązującej wersji" | "Pusta wersja"): Promise<void> {
  const count = tabs().length;
  fireEvent.click(screen.getByText("+ wariant"));
  fireEvent.click(screen.getByText(entry));
  await waitFor(() => expect(tabs().length).toBe(count === 0 ? 2 : count + 1));
  // The new version is chosen, the last tab, and its editor is built.
  await waitFor(() => expect(chosenTab()).toBe(tabs().at(-1)));
  await waitFor(() => expect(editorFor(`variant:${getState().activeVariant}`)).toBeDefined());
}

async function rename(tab: string, name: string, key: "Enter" | "Escape" | "blur" = "Enter"): Promise<void> {
  fireEvent.doubleClick(screen.getByText(tab));
  const input = document.querySelector<HTMLInputElement>(".variant-name-input")!;
  expect(input.value).toBe(tab.replace(/^★ /, ""));
  fireEvent.change(input, { target: { value: name } });
  if (key === "blur") fireEvent.blur(input);
  else fireEvent.keyDown(input, { key });
  await waitFor(() => expect(document.querySelector(".variant-name-input")).toBeNull());
}

describe("the scene page's versions", () => {
  it("shows no tabs without versions; a copy becomes B under a starred A, chosen and in its own editor", async () => {
    const scene = await scenePage();
    expect(tabs()).toEqual([]);
    expect(screen.getByTitle("Wariant alternatywny tej sceny").textContent).toBe("+ wariant");
    expect(document.querySelector(".variant-line")).toBeNull();
    expect(getState().activeVariant).toBeNull();

    await addVersion("Kopia obowiązującej wersji");
    const [b] = await listVariants(scene);
    expect(tabs()).toEqual(["★ Wersja A", "Wersja B"]);
    expect(chosenTab()).toBe("Wersja B");
    expect(screen.getByText("★ Wersja A").title).toBe("Wersja obowiązująca — dwuklik zmienia nazwę");
    expect(screen.getByText("Wersja B").title).toBe("Dwuklik zmienia nazwę");
    expect(getState().activeVariant).toBe(b!.id);
    expect(b!.words).toBe(2);
    expect(shownText()).toBe("Obecny tekst.");
    expect(screen.getByText("To wersja alternatywna — nie liczy się do eksportu ani licznika słów.")).toBeTruthy();
    expect(editorFor(scene)).toBeUndefined();

    // What is typed in the version goes to its own row through the save queue.
    const editor = editorFor(`variant:${b!.id}`)!;
    act(() => void editor.commands.insertContentAt(editor.state.doc.content.size - 1, " Inaczej."));
    await flushSave(`variant:${b!.id}`);
    expect(await host.query("SELECT words FROM scene_variant WHERE id = ?", [b!.id])).toEqual([{ words: 3 }]);
    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [scene])).toEqual([{ plain: "Obecny tekst." }]);

    await addVersion("Pusta wersja");
    expect(tabs()).toEqual(["★ Wersja A", "Wersja B", "Wersja C"]);
    expect(chosenTab()).toBe("Wersja C");
    expect(document.querySelector(".manuscript .ProseMirror p")!.getAttribute("data-placeholder")).toBe("Napisz tę wersję sceny…");

    fireEvent.click(screen.getByText("★ Wersja A"));
    await waitFor(() => expect(editorFor(scene)).toBeDefined());
    expect(getState().activeVariant).toBeNull();
    expect(document.querySelector(".variant-line")).toBeNull();
  });

  it("adds a version without writing the scene's own text again", async () => {
    const scene = await scenePage();
    await flushAll();
    const before = await host.query("SELECT n.updated_at, t.updated_at AS text_at FROM node n JOIN scene_text t ON t.scene_id = n.id WHERE n.id = ?", [scene]);
    await new Promise((resolve) => setTimeout(resolve, 5));
    await addVersion("Kopia obowiązującej wersji");
    await flushAll();
    expect(await host.query("SELECT n.updated_at, t.updated_at AS text_at FROM node n JOIN scene_text t ON t.scene_id = n.id WHERE n.id = ?", [scene])).toEqual(before);
  });

  it("renames a tab in place: Enter or leaving saves the trimmed name, Escape and blank names change nothing", async () => {
    const scene = await scenePage();
    await addVersion("Pusta wersja");

    await rename("★ Wersja A", "   ");
    expect(tabs()).toEqual(["★ Wersja A", "Wersja B"]);
    await rename("★ Wersja A", "  Świt  ");
    await waitFor(() => expect(tabs()).toEqual(["★ Świt", "Wersja B"]));
    expect(await host.query("SELECT variant_name FROM scene WHERE node_id = ?", [scene])).toEqual([{ variant_name: "Świt" }]);

    await rename("★ Świt", "Zmierzch", "Escape");
    expect(tabs()).toEqual(["★ Świt", "Wersja B"]);
    await rename("Wersja B", "Noc", "blur");
    await waitFor(() => expect(tabs()).toEqual(["★ Świt", "Noc"]));
    expect((await listVariants(scene)).map((v) => v.name)).toEqual(["Noc"]);
    await rename("★ Świt", "");
    expect(getState().scenes[scene]!.variantName).toBe("Świt");
  });

  it("deletes the chosen version after asking, keeping its text in the history; the next new one takes its letter again", async () => {
    const scene = await scenePage();
    await addVersion("Pusta wersja");
    await addVersion("Kopia obowiązującej wersji");
    fireEvent.click(screen.getByText("Wersja B"));
    await waitFor(() => expect(chosenTab()).toBe("Wersja B"));

    platform.answers.push("Anuluj");
    fireEvent.click(screen.getByText("Usuń wersję"));
    await waitFor(() => expect(platform.messages).toHaveLength(1));
    expect(tabs()).toEqual(["★ Wersja A", "Wersja B", "Wersja C"]);

    platform.answers.push("Usuń");
    fireEvent.click(screen.getByText("Usuń wersję"));
    await waitFor(() => expect(tabs()).toEqual(["★ Wersja A", "Wersja C"]));
    expect(platform.messages[1]).toEqual({
      text: "Usunąć „Wersja B”? Jej tekst trafi do historii wersji sceny, więc da się go odzyskać.",
      options: { title: "Usunąć wersję?", kind: "warning", buttons: { ok: "Usuń", cancel: "Anuluj" } },
    });
    expect(chosenTab()).toBe("★ Wersja A");
    await waitFor(() => expect(editorFor(scene)).toBeDefined());
    expect(await host.query("SELECT reason FROM scene_revision WHERE scene_id = ? AND reason = 'usunieta-wersja'", [scene])).toHaveLength(1);

    await addVersion("Pusta wersja");
    expect(tabs()).toEqual(["★ Wersja A", "Wersja C", "Wersja C"]);
  });

  it("makes the chosen version current once, however quickly the button is pressed twice", async () => {
    const scene = await scenePage("Stary tekst.");
    await addVersion("Pusta wersja");
    const [b] = await listVariants(scene);
    const editor = editorFor(`variant:${b!.id}`)!;
    act(() => void editor.commands.insertContent("Nowa wersja sceny."));

    platform.answers.push("Ustaw", "Ustaw");
    const button = screen.getByText("★ Ustaw jako obowiązującą");
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(tabs()).toEqual(["★ Wersja B", "Wersja A"]));
    expect(chosenTab()).toBe("★ Wersja B");
    await waitFor(() => expect(shownText()).toBe("Nowa wersja sceny."));

    expect(platform.messages).toHaveLength(1);
    expect(platform.messages[0]).toEqual({
      text: "Ustawić „Wersja B” jako obowiązującą wersję sceny? To ją zobaczysz w widoku rozdziału, eksporcie i liczniku słów. Obecna wersja „Wersja A” zostanie jako wersja alternatywna.",
      options: { title: "Zmienić obowiązującą wersję?", kind: undefined, buttons: { ok: "Ustaw", cancel: "Anuluj" } },
    });
    expect(await host.query("SELECT reason FROM scene_revision WHERE scene_id = ? AND reason = 'przed-zmiana-wersji'", [scene])).toHaveLength(1);
    expect(await host.query("SELECT plain FROM scene_text WHERE scene_id = ?", [scene])).toEqual([{ plain: "Nowa wersja sceny." }]);
    await flushAll();
    // The version's row holds the former text, not what its closed editor last showed.
    expect(await host.query("SELECT name, doc FROM scene_variant WHERE id = ?", [b!.id])).toEqual([
      { name: "Wersja A", doc: JSON.stringify(doc(p(t("Stary tekst.")))) },
    ]);
    expect(getState().stats[scene]).toEqual({ words: 3, chars: 18 });
    expect(getState().activeVariant).toBeNull();
  });

  it("holds every editor read-only while a version is added, made current or deleted", async () => {
    const scene = await scenePage();
    const editable: Record<string, boolean[]> = {};
    const exec = host.exec.bind(host);
    const spy = vi.spyOn(host, "exec").mockImplementation(async (batch) => {
      const sql = batch.map((s) => s.sql).join(";");
      const op = /INSERT INTO scene_variant/.test(sql) ? "add" : /UPDATE scene_variant SET doc = \?, words = \?, name/.test(sql) ? "swap" : /DELETE FROM scene_variant/.test(sql) ? "delete" : null;
      if (op) editable[op] = [...liveEditors()].map(([, e]) => e.isEditable);
      return exec(batch);
    });
    try {
      await addVersion("Kopia obowiązującej wersji");
      platform.answers.push("Ustaw");
      fireEvent.click(screen.getByText("★ Ustaw jako obowiązującą"));
      await waitFor(() => expect(tabs()).toEqual(["★ Wersja B", "Wersja A"]));
      fireEvent.click(screen.getByText("Wersja A"));
      await waitFor(() => expect(editorFor(`variant:${getState().activeVariant}`)).toBeDefined());
      platform.answers.push("Usuń");
      fireEvent.click(screen.getByText("Usuń wersję"));
      await waitFor(() => expect(tabs()).toEqual([]));
    } finally {
      spy.mockRestore();
    }
    expect(editable).toEqual({ add: [false], swap: [false], delete: [false] });
    // And the editing comes back afterwards.
    await waitFor(() => expect(editorFor(scene)?.isEditable).toBe(true));
  });

  it("forgets the shown version when the page goes or another scene is selected, and hides the tabs in focus mode", async () => {
    const scene = await scenePage();
    const other = await createNode("scene", getState().nodes[scene]!.parentId);
    await addVersion("Pusta wersja");
    expect(getState().activeVariant).not.toBeNull();

    act(() => selectNode(other));
    await waitFor(() => expect(getState().activeVariant).toBeNull());
    expect(tabs()).toEqual([]);

    act(() => selectNode(scene));
    await waitFor(() => expect(tabs()).toEqual(["★ Wersja A", "Wersja B"]));
    expect(chosenTab()).toBe("★ Wersja A");
    fireEvent.click(screen.getByText("Wersja B"));
    await waitFor(() => expect(getState().activeVariant).not.toBeNull());

    act(() => setPrefs({ focus: true }));
    expect(document.querySelector(".variant-bar")).toBeNull();
    expect(document.querySelector(".variant-line")).toBeNull();
    cleanup();
    expect(getState().activeVariant).toBeNull();
  });
});
