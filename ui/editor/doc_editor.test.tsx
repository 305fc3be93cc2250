// @vitest-environment jsdom
import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState, setState } from "../data/app_state";
import { createCard, purgeCard, trashCard, updateCard } from "../data/cards";
import { flushAll } from "../data/save_queue";
import { loadSceneDoc, saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { countText } from "../doc/text_measures";
import { useTestHost } from "../test/harness";
import { editorTestHooks } from "../test/render_hooks";
import { caretKey } from "./caret_memory";
import type { DocJSON } from "../doc/doc";
import { DocEditor } from "./doc_editor";
import { editorFor } from "./editor_registry";
import { SceneEditor } from "./manuscript_view";
import { NO_CANDIDATES } from "./mention_popup";
import { comment, doc, mention, p, t } from "../doc/test_docs";

const testHost = useTestHost();

editorTestHooks();

/** A novel with a few cards; the selected scene's id. */
async function novelWithCards(): Promise<{ sceneId: string; cards: Record<string, string> }> {
  await createNovel("Edytor");
  const sceneId = getState().selectedId!;
  const cards: Record<string, string> = {
    ola: await createCard("postac", "t-postac", "Ola Łęcka"),
    olek: await createCard("postac", "t-postac", "Olek"),
    lodz: await createCard("swiat", "t-lokacja", "Łódź"),
    miecz: await createCard("swiat", "t-przedmiot", "Miecz Ołowiany"),
    note: await createCard("notatka", "t-notatka", ""),
  };
  return { sceneId, cards };
}

async function openScene(sceneId: string): Promise<Editor> {
  render(<SceneEditor sceneId={sceneId} autoFocus />);
  return waitFor(() => {
    const editor = editorFor(sceneId);
    if (!editor) throw new Error("editor not ready");
    return editor;
  });
}

function key(editor: Editor, k: string, init: KeyboardEventInit = {}): void {
  act(() => void fireEvent.keyDown(editor.view.dom, { key: k, ...init }));
}

/** Types text at the caret and lets the pop-up catch up with it. */
async function type(editor: Editor, text: string): Promise<void> {
  await act(async () => void editor.commands.insertContent(text));
}

/** The pop-up's lines, or null while it is closed; the highlighted one in brackets. */
async function popup(): Promise<string[] | null> {
  await act(async () => undefined);
  const drop = document.querySelector(".mention-drop");
  if (!drop) return null;
  const items = [...drop.querySelectorAll(".picker-item")];
  if (items.length === 0) return [drop.textContent ?? ""];
  return items.map((el) => (el.classList.contains("active") ? `[${el.textContent}]` : el.textContent ?? ""));
}

const json = (editor: Editor) => editor.getJSON();

describe("mention pop-up", () => {
  it("opens on [[ at the start of a paragraph, filters by the folded query and moves the highlight within the list", async () => {
    const { sceneId } = await novelWithCards();
    const editor = await openScene(sceneId);
    await type(editor, "[[");
    expect(await popup()).toEqual([
      "[Łódź · Element świata]",
      "Miecz Ołowiany · Element świata",
      "Notatka bez tytułu · Notatka",
      "Ola Łęcka · Postać",
      "Olek · Postać",
    ]);
    await type(editor, "OL");
    expect(await popup()).toEqual(["[Miecz Ołowiany · Element świata]", "Ola Łęcka · Postać", "Olek · Postać"]);
    for (const k of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"]) key(editor, k);
    expect(await popup()).toEqual(["Miecz Ołowiany · Element świata", "Ola Łęcka · Postać", "[Olek · Postać]"]);
    await type(editor, "e"); // "ole": the list shrinks, the highlight is clamped to it
    expect(await popup()).toEqual(["[Olek · Postać]"]);
    await type(editor, " i");
    expect(await popup()).toEqual([NO_CANDIDATES]);
    key(editor, "Enter");
    expect(json(editor)).toEqual(doc(p(t("[[OLe i"))));
  });

  it("picks with Enter: the run becomes a mention and a space, and the scene is linked to the character", async () => {
    const { sceneId, cards } = await novelWithCards();
    const editor = await openScene(sceneId);
    await type(editor, "Wtedy [[ola ł");
    key(editor, "Enter");
    expect(await popup()).toBeNull();
    expect(json(editor)).toEqual(
      doc(p(t("Wtedy "), { type: "mention", attrs: { id: cards.ola, label: "Ola Łęcka", mentionSuggestionChar: "@" } }, t(" "))),
    );
    await waitFor(() =>
      expect(Object.values(getState().links).map((l) => [l.fromId, l.toId, l.type])).toEqual([[sceneId, cards.ola, "scena-postac"]]),
    );
    expect(await host.query("SELECT type FROM link WHERE from_id = ?", [sceneId])).toEqual([{ type: "scena-postac" }]);
  });

  it.each([
    ["a place made from the locations template", "lodz", ["scena-miejsce"]],
    ["another world element", "miecz", []],
    ["a note", "note", []],
  ])("picking %s in a scene makes the links it should", async (_, which, types) => {
    const { sceneId, cards } = await novelWithCards();
    const editor = await openScene(sceneId);
    const name = getState().entities[cards[which]!]!.name || "notatka";
    await type(editor, `[[${name}`);
    key(editor, "Tab");
    expect(json(editor).content![0]!.content![0]).toMatchObject({ type: "mention", attrs: { id: cards[which] } });
    await flushAll();
    expect(Object.values(getState().links).map((l) => l.type)).toEqual(types);
  });

  it("makes no link when the editor is not a scene's own text", async () => {
    const { sceneId, cards } = await novelWithCards();
    render(<DocEditor docKey={`variant:${sceneId}`} load={async () => null} save={async () => undefined} />);
    const editor = await waitFor(() => {
      const live = editorFor(`variant:${sceneId}`);
      if (!live) throw new Error("editor not ready");
      return live;
    });
    await type(editor, "[[Łódź");
    key(editor, "Enter");
    expect(json(editor).content![0]!.content![0]).toMatchObject({ type: "mention", attrs: { id: cards.lodz } });
    await flushAll();
    expect(getState().links).toEqual({});
  });

  it("does not open after a letter, and Escape closes it for good for that run", async () => {
    const { sceneId } = await novelWithCards();
    const editor = await openScene(sceneId);
    await type(editor, "słowo[[");
    expect(await popup()).toBeNull();
    await type(editor, " [[Ol");
    expect(await popup()).not.toBeNull();
    key(editor, "Escape");
    expect(await popup()).toBeNull();
    await type(editor, "ek");
    expect(await popup()).toBeNull();
    expect(json(editor)).toEqual(doc(p(t("słowo[[ [[Olek"))));
  });

  it("picks the pressed item without taking the focus from the text", async () => {
    const { sceneId, cards } = await novelWithCards();
    const editor = await openScene(sceneId);
    await type(editor, "[[");
    await popup();
    const item = [...document.querySelectorAll(".mention-drop .picker-item")].find((el) => el.textContent?.startsWith("Olek"))!;
    const notPrevented = fireEvent.mouseDown(item);
    expect(notPrevented).toBe(false);
    expect(json(editor).content![0]!.content![0]).toMatchObject({ type: "mention", attrs: { id: cards.olek } });
  });
});

describe("mentions in the text", () => {
  it("Backspace right after a mention removes the whole mention", async () => {
    const { sceneId, cards } = await novelWithCards();
    await saveSceneText(sceneId, doc(p(t("Przyszła "), mention(cards.ola!, "Ola"))), "Przyszła Ola", { words: 2, chars: 12 });
    const editor = await openScene(sceneId);
    act(() => void editor.commands.focus("end"));
    key(editor, "Backspace");
    expect(json(editor)).toEqual(doc(p(t("Przyszła "))));
  });

  it("shows the card's current name, faint and struck through once the card is gone", async () => {
    const { sceneId, cards } = await novelWithCards();
    await saveSceneText(sceneId, doc(p(mention(cards.ola!, "Stara nazwa"), t(" i "), mention("NIE-MA", "Zosia"))), "x", { words: 1, chars: 1 });
    const editor = await openScene(sceneId);
    const spans = () => [...editor.view.dom.querySelectorAll("span[data-type=mention]")].map((s) => `${s.textContent}|${s.className}`);
    expect(spans()).toEqual(["Ola Łęcka|mention", "Zosia|mention missing"]);
    expect(editor.view.dom.querySelector(".mention")!.getAttribute("title")).toBe("Ctrl+klik otwiera kartę");
    await act(() => updateCard(cards.ola!, { name: "Aleksandra" }));
    expect(spans()[0]).toBe("Aleksandra|mention");
    await act(() => trashCard(cards.ola!));
    expect(spans()[0]).toBe("Aleksandra|mention missing");
    await act(() => purgeCard(cards.ola!));
    expect(spans()[0]).toBe("Stara nazwa|mention missing");
  });

  it("Ctrl+click opens the card, and does nothing for a card deleted for ever", async () => {
    const { sceneId, cards } = await novelWithCards();
    await saveSceneText(sceneId, doc(p(mention(cards.olek!, "Olek"), t(" i "), mention(cards.ola!, "Ola"))), "x", { words: 1, chars: 1 });
    await purgeCard(cards.ola!);
    const editor = await openScene(sceneId);
    const click = (pos: number, init: MouseEventInit) =>
      editor.view.someProp("handleClickOn", (f) => f(editor.view, pos, editor.state.doc.nodeAt(pos)!, pos, new MouseEvent("click", init), true)) ?? false;
    // "Olek" at 1, " i " at 2–4, the purged card's mention at 5.
    expect(editor.state.doc.nodeAt(5)!.type.name).toBe("mention");
    expect(click(5, { ctrlKey: true })).toBe(false);
    expect(click(1, {})).toBe(false);
    await flushAll();
    expect(getState().view).toBe("tekst");
    expect(getState().entitySel.postac).toBeNull();

    expect(click(1, { ctrlKey: true })).toBe(true);
    await waitFor(() => expect(getState().view).toBe("postacie"));
    expect(getState().entitySel.postac).toBe(cards.olek);
  });
});

describe("loading and saving", () => {
  it("opens a scene without text as the empty document and saves it with a row after the first change", async () => {
    const { sceneId } = await novelWithCards();
    const editor = await openScene(sceneId);
    expect(json(editor)).toEqual(doc(p()));
    expect(editor.view.dom.querySelector("p")!.getAttribute("data-placeholder")).toBe("Zacznij pisać…");
    await type(editor, "Pierwsze zdanie.");
    cleanup(); // closing the editor writes its pending save
    await flushAll();
    expect(await host.query("SELECT plain, words FROM scene_text WHERE scene_id = ?", [sceneId])).toEqual([
      { plain: "Pierwsze zdanie.", words: 2 },
    ]);
  });

  it("removes anchors of comments that are not open when a scene opens, and saves that", async () => {
    const { sceneId } = await novelWithCards();
    const stored = doc(p(t("jeden ", comment("OPEN")), t("dwa ", comment("DONE")), t("trzy", comment("GONE"))));
    await saveSceneText(sceneId, stored, "jeden dwa trzy", countText("jeden dwa trzy"));
    await host.exec([
      { sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, status, created_at) VALUES ('OPEN', ?, 'jeden', 'styl', '', 'open', 1), ('DONE', ?, 'dwa', 'styl', '', 'resolved', 1)", params: [sceneId, sceneId] },
    ]);
    const open = { id: "OPEN", sceneId, quote: "jeden", category: "", body: "", suggestion: "", status: "open", createdAt: 1, confidence: "", refs: [] };
    setState({ comments: { OPEN: open, DONE: { ...open, id: "DONE", status: "resolved" } } });
    const editor = await openScene(sceneId);
    expect(json(editor)).toEqual(doc(p(t("jeden ", comment("OPEN")), t("dwa trzy"))));
    cleanup();
    await flushAll();
    expect(await loadSceneDoc(sceneId)).toEqual(doc(p(t("jeden ", comment("OPEN")), t("dwa trzy"))));
  });

  it("opens a stored document it cannot read as read-only text with a message, and never saves over it", async () => {
    const { sceneId } = await novelWithCards();
    const stored = JSON.stringify({ type: "doc", content: [{ type: "heading", content: [{ type: "text", text: "Rozdział pierwszy" }] }] });
    await host.exec([
      { sql: "INSERT INTO scene_text (scene_id, doc, plain, words, chars, updated_at) VALUES (?, ?, 'Rozdział pierwszy', 2, 17, 1)", params: [sceneId, stored] },
    ]);
    render(<SceneEditor sceneId={sceneId} autoFocus />);
    const message = await screen.findByRole("alert");
    expect(message.textContent).toBe(
      "Tego tekstu nie da się otworzyć w edytorze: nieznany rodzaj fragmentu „heading”. Zapisany tekst pozostaje w pliku bez zmian i nic go nie nadpisze. Poniżej jego treść do czytania.",
    );
    expect(screen.getByText("Rozdział pierwszy")).toBeTruthy();
    expect(editorFor(sceneId)).toBeUndefined();
    expect(document.querySelector("[contenteditable=true]")).toBeNull();
    cleanup();
    await flushAll();
    expect(await host.query("SELECT doc FROM scene_text")).toEqual([{ doc: stored }]);
  });

  it("puts the caret back where it was, fitted to a document that has since become shorter", async () => {
    const { sceneId } = await novelWithCards();
    await saveSceneText(sceneId, doc(p(t("abc"))), "abc", { words: 1, chars: 3 });
    testHost().local.setItem(caretKey(getState().project!.path, sceneId), JSON.stringify({ from: 3, to: 40, scroll: 0 }));
    let editor = await openScene(sceneId);
    expect([editor.state.selection.from, editor.state.selection.to]).toEqual([3, 4]);
    act(() => void editor.commands.setTextSelection(2));
    cleanup();
    expect(JSON.parse(testHost().local.getItem(caretKey(getState().project!.path, sceneId))!)).toEqual({ from: 2, to: 2, scroll: 0 });
    testHost().local.setItem(caretKey(getState().project!.path, sceneId), JSON.stringify({ from: "x", to: 1, scroll: 0 }));
    editor = await openScene(sceneId);
    expect(editor.state.selection.from).toBe(4); // no usable memory: the caret goes to the end
  });

  it.each([
    ["without a remembered place", false],
    ["with a remembered place", true],
  ])("leaves the focus in a dialog that opened while the scene was loading (%s)", async (_label, remembered) => {
    const { sceneId } = await novelWithCards();
    await saveSceneText(sceneId, doc(p(t("abc"))), "abc", { words: 1, chars: 3 });
    if (remembered) testHost().local.setItem(caretKey(getState().project!.path, sceneId), JSON.stringify({ from: 2, to: 2, scroll: 0 }));
    render(
      <>
        <SceneEditor sceneId={sceneId} autoFocus />
        <div role="dialog" aria-modal="true">
          <input aria-label="Szukaj" autoFocus />
        </div>
      </>,
    );
    const field = screen.getByLabelText("Szukaj");
    expect(document.activeElement).toBe(field);
    await waitFor(() => expect(editorFor(sceneId)).toBeDefined());
    await new Promise((r) => setTimeout(r, 50));
    expect(document.activeElement).toBe(field);
  });

  it("selects the first occurrence of a pending highlight instead of the remembered place", async () => {
    const { sceneId, cards } = await novelWithCards();
    const d: DocJSON = doc(p(t("Na początku.")), p(mention(cards.ola!, "Ola"), t(" poszła do ŁODZI, do Łodzi.")));
    await saveSceneText(sceneId, d, "x", { words: 1, chars: 1 });
    testHost().local.setItem(caretKey(getState().project!.path, sceneId), JSON.stringify({ from: 1, to: 1, scroll: 0 }));
    setState({ highlight: { sceneId, query: "do łodzi" } });
    const editor = await openScene(sceneId);
    await waitFor(() => expect(editor.state.selection.empty).toBe(false));
    const { from, to } = editor.state.selection;
    expect(editor.state.doc.textBetween(from, to)).toBe("do ŁODZI");
    expect(getState().highlight).toBeNull();
  });
});

describe("typing rules and keys", () => {
  /** Types text the way the view receives it, so that typing rules apply. */
  function typeText(editor: Editor, text: string): void {
    for (const ch of text) {
      const { from, to } = editor.state.selection;
      act(() => {
        const handled = editor.view.someProp("handleTextInput", (f) => f(editor.view, from, to, ch, () => editor.state.tr.insertText(ch, from, to)));
        if (!handled) editor.view.dispatch(editor.state.tr.insertText(ch, from, to));
      });
    }
  }

  it.each([
    ["**mocno** ", doc(p(t("mocno", { type: "bold" }), t(" ")))],
    ["__mocno__ ", doc(p(t("mocno", { type: "bold" }), t(" ")))],
    ["*lekko* ", doc(p(t("lekko", { type: "italic" }), t(" ")))],
    ["~~skreśl~~ ", doc(p(t("skreśl", { type: "strike" }), t(" ")))],
    // A document never ends in anything but a paragraph: one follows the new block.
    ["> cytat", doc({ type: "blockquote", content: [p(t("cytat"))] }, p())],
    ["- punkt", doc({ type: "bulletList", content: [{ type: "listItem", content: [p(t("punkt"))] }] }, p())],
    ["3. trzeci", doc({ type: "orderedList", attrs: { start: 3, type: null }, content: [{ type: "listItem", content: [p(t("trzeci"))] }] }, p())],
    ["---", doc({ type: "horizontalRule" }, p())],
    ["# bez nagłówków", doc(p(t("# bez nagłówków")))],
  ])("typing %j gives the right document", async (typed, expected) => {
    const { sceneId } = await novelWithCards();
    const editor = await openScene(sceneId);
    typeText(editor, typed);
    expect(json(editor)).toEqual(expected);
  });

  it.each([
    [{ key: "b", ctrlKey: true }, "bold"],
    [{ key: "i", ctrlKey: true }, "italic"],
    [{ key: "u", ctrlKey: true }, "underline"],
    [{ key: "s", ctrlKey: true, shiftKey: true }, "strike"],
  ])("%j toggles %s on the selection", async (press, mark) => {
    const { sceneId } = await novelWithCards();
    const editor = await openScene(sceneId);
    await type(editor, "słowo");
    act(() => void editor.commands.setTextSelection({ from: 1, to: 6 }));
    key(editor, press.key, press);
    expect(json(editor)).toEqual(doc(p(t("słowo", { type: mark }))));
  });

  it("Shift+Enter breaks the line inside the paragraph", async () => {
    const { sceneId } = await novelWithCards();
    const editor = await openScene(sceneId);
    await type(editor, "raz");
    key(editor, "Enter", { shiftKey: true });
    await type(editor, "dwa");
    expect(json(editor)).toEqual(doc(p(t("raz"), { type: "hardBreak" }, t("dwa"))));
  });
});
