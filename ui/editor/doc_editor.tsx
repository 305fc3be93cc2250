// The editor of one document (a scene's text, a variant, a card's free text):
// it loads the document, shows and edits it, schedules its saves, keeps the
// caret's place, applies a pending highlight and registers itself while it
// lives. A stored document that cannot be read opens read-only instead.
import { Editor } from "@tiptap/core";
import { DOMSerializer, type Node as PMNode } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import { useEffect, useRef, useState } from "react";
import { appStore, getState, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import { flushSave, scheduleDocSave } from "../data/save_queue";
import { clampSelection, dropCaretWrite, holdCaretWrite, readCaret, writeCaret } from "./caret_memory";
import { commentRange } from "../doc/comments";
import { emptyDocJSON, readDoc, type DocJSON, type DocRange } from "../doc/doc";
import { mentionText, plainText } from "../doc/doc_text";
import { locateQuote } from "../doc/quotes";
import { editorExtensions, isSceneKey } from "./editor_extensions";
import { editorWanted, noteFocused, noteWaiting, registerEditor, subscribeEditors, unregisterEditor } from "./editor_registry";
import { findPhrase } from "./find_phrase";
import { FormatBar } from "./format_bar";
import { sceneSchema } from "../doc/schema";
import { BrokenDocError } from "../doc/stored_doc";
import { stripClosedComments } from "./strip_comments";

export interface DocEditorProps {
  docKey: string;
  load: () => Promise<DocJSON | null>;
  save: (doc: DocJSON, plain: string) => Promise<void>;
  placeholder?: string;
  autoFocus?: boolean;
  compact?: boolean;
  /** Offered for a document that cannot be read: lets the author start editing it anew. */
  onRepair?: (broken: BrokenDocError) => Promise<void>;
  /**
   * Shows the document as still text until it comes near the visible part of
   * the window (or is clicked), and only then builds the editor: a chapter
   * shown whole opens with the cost of the editors in view.
   */
  lazy?: boolean;
}

/** How soon a moved caret or scrolled pane is written to the caret memory. */
const REMEMBER_DELAY = 300;

type Phase = { kind: "loading" } | { kind: "static" } | { kind: "ready" } | { kind: "broken"; error: BrokenDocError };

/** How far outside the window a lazily built editor is already built. */
const BUILD_MARGIN = "800px 0px";

/** The document drawn as still text with the editor's own structure and classes. */
function renderStatic(element: HTMLElement, json: DocJSON, compact: boolean): HTMLElement {
  const still = document.createElement("div");
  still.className = compact ? "doc compact still" : "doc still";
  still.append(DOMSerializer.fromSchema(sceneSchema).serializeFragment(readDoc(json).content));
  const entities = getState().entities;
  for (const span of still.querySelectorAll<HTMLElement>('span[data-type="mention"]')) {
    const id = span.getAttribute("data-id");
    const card = id !== null && Object.hasOwn(entities, id) ? entities[id] : undefined;
    span.className = card && card.deletedAt === null ? "mention" : "mention missing";
    span.textContent = mentionText({ id, label: span.getAttribute("data-label") }, entities);
  }
  element.replaceChildren(still);
  return still;
}

/** The scrolling centre pane the editor sits in, if any. */
function scrollPane(element: HTMLElement): HTMLElement | null {
  return element.closest<HTMLElement>(".centre");
}

function nextFrame(fn: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(fn);
  else setTimeout(fn, 0);
}

// An editor that finishes loading behind an open dialog (Ctrl+F pressed while
// the scene was still being built) must not take the typing away from it.
function focusInDialog(): boolean {
  return document.activeElement?.closest('[aria-modal="true"]') != null;
}

function selectRange(editor: Editor, from: number, to: number): void {
  const { doc } = editor.state;
  const selection = TextSelection.between(doc.resolve(from), doc.resolve(to));
  editor.view.dispatch(editor.state.tr.setSelection(selection));
}

/**
 * Where a comment stands: its quote where the quote meets the anchor (an
 * anchor counts text runs only, so a mention at its edge would be left out),
 * else the anchor, else the quote wherever it is found.
 */
function commentPlace(doc: PMNode, id: string, quote: string): DocRange | null {
  const anchor = commentRange(doc, id);
  const quoted = locateQuote(doc, quote, anchor, getState().entities);
  if (!anchor) return quoted;
  return quoted && quoted.from < anchor.to && anchor.from < quoted.to ? quoted : anchor;
}

/**
 * Selects the first occurrence of the query, or the place of the comment
 * whose quote it is, brings it to the middle of the pane and takes the focus.
 */
export function applyHighlight(editor: Editor, query: string, pane: HTMLElement | null, commentId?: string): void {
  const { doc } = editor.state;
  const range = commentId !== undefined ? commentPlace(doc, commentId, query) : findPhrase(doc, query);
  if (!range) return;
  selectRange(editor, range.from, range.to);
  editor.view.dispatch(editor.state.tr.scrollIntoView());
  editor.commands.focus();
  nextFrame(() => {
    if (!pane || editor.isDestroyed) return;
    try {
      const coords = editor.view.coordsAtPos(range.from);
      const box = pane.getBoundingClientRect();
      pane.scrollTop += coords.top - box.top - pane.clientHeight / 2;
    } catch {
      // Nothing laid out to measure.
    }
  });
}

export function DocEditor({ docKey, load, save, placeholder = "", autoFocus = false, compact = false, onRepair, lazy = false }: DocEditorProps) {
  const mount = useRef<HTMLDivElement>(null);
  const [phase, setPhase] = useState<Phase>({ kind: "loading" });
  const [editor, setEditor] = useState<Editor | null>(null);
  // The props of the first render serve the editor's whole life; a new key rebuilds it.
  const setup = useRef({ load, save, placeholder, autoFocus });

  useEffect(() => {
    let cancelled = false;
    let live: Editor | null = null;
    let selection = { from: 0, to: 0 };
    let scroll = 0;
    let pane: HTMLElement | null = null;
    let stopHighlight = () => {};
    let stopWaiting = () => {};
    const { load, save, placeholder, autoFocus } = setup.current;
    const project = getState().project?.path ?? null;
    // The place is written soon after it changes, not only when the editor
    // goes: closing the window ends the program without taking the page apart.
    let rememberTimer: ReturnType<typeof setTimeout> | null = null;
    const rememberNow = () => {
      if (rememberTimer !== null) clearTimeout(rememberTimer);
      rememberTimer = null;
      dropCaretWrite(rememberNow);
      if (project && live) writeCaret(project, docKey, { ...selection, scroll });
    };
    const remember = () => {
      if (rememberTimer !== null) return;
      rememberTimer = setTimeout(rememberNow, REMEMBER_DELAY);
      holdCaretWrite(rememberNow);
    };
    const onScroll = () => {
      if (!pane) return;
      scroll = pane.scrollTop;
      remember();
    };

    const build = (json: DocJSON, clickedAt?: { left: number; top: number }) => {
      const element = mount.current;
      if (!element) return;
      element.replaceChildren();
      const instance = new Editor({
        element,
        extensions: editorExtensions({ docKey, placeholder, proseChecks: !compact }),
        content: json,
        editorProps: {
          attributes: { spellcheck: "true", lang: "pl", class: compact ? "doc compact" : "doc" },
        },
      });
      live = instance;
      instance.on("update", ({ editor: e }) => {
        const snapshot: PMNode = e.state.doc;
        scheduleDocSave(
          docKey,
          () => snapshot.toJSON() as DocJSON,
          () => plainText(snapshot, getState().entities),
          save,
        );
      });
      instance.on("selectionUpdate", ({ editor: e }) => {
        selection = { from: e.state.selection.from, to: e.state.selection.to };
        noteFocused(docKey);
        remember();
      });
      instance.on("focus", () => noteFocused(docKey));
      registerEditor(docKey, instance);

      if (isSceneKey(docKey)) stripClosedComments(instance, getState().comments);

      const remembered = project ? readCaret(project, docKey) : null;
      pane = scrollPane(element);
      // The pane's scroll belongs to the editor that has the page to itself
      // (it takes the focus); the editors of a chapter shown whole keep the
      // scroll remembered for their scene's own page and never move the pane.
      if (autoFocus) {
        pane?.addEventListener("scroll", onScroll, { passive: true });
        scroll = pane?.scrollTop ?? 0;
      } else {
        scroll = remembered?.scroll ?? 0;
      }

      const takeHighlight = () => {
        const pending = getState().highlight;
        if (!pending || pending.sceneId !== docKey) return false;
        setState({ highlight: null });
        nextFrame(() => {
          if (!instance.isDestroyed) applyHighlight(instance, pending.query, pane, pending.commentId);
          // Made again before it could show it (the view was rebuilt at once):
          // the highlight waits for the editor that takes this editor's place.
          else if (getState().highlight === null && getState().selectedId === docKey) setState({ highlight: pending });
        });
        return true;
      };
      if (!takeHighlight()) {
        if (remembered) {
          const { from, to } = clampSelection(remembered, instance.state.doc.content.size);
          selectRange(instance, from, to);
          if (autoFocus) {
            if (!focusInDialog()) instance.commands.focus(null, { scrollIntoView: false });
            nextFrame(() => {
              if (pane && !instance.isDestroyed) pane.scrollTop = remembered.scroll;
            });
          }
        } else if (autoFocus && !focusInDialog()) {
          instance.commands.focus("end");
        }
      }
      if (clickedAt) {
        // The still text was clicked: the caret goes where the click was.
        try {
          const at = instance.view.posAtCoords(clickedAt);
          if (at) selectRange(instance, at.pos, at.pos);
        } catch {
          // Nothing laid out to ask: the caret stays where the editor put it.
        }
        instance.commands.focus(null, { scrollIntoView: false });
      }
      selection = { from: instance.state.selection.from, to: instance.state.selection.to };
      stopHighlight = appStore.subscribe((state, previous) => {
        if (state.highlight !== previous.highlight) takeHighlight();
      });
      setEditor(instance);
      setPhase({ kind: "ready" });
    };

    // A save of this document still on its way (from an editor of it that has
    // just gone) is written before the document is read.
    flushSave(docKey)
      .catch(() => undefined)
      .then(load)
      .then(
      (json) => {
        if (cancelled) return;
        const doc = json ?? emptyDocJSON();
        const element = mount.current;
        const highlighted = getState().highlight?.sceneId === docKey;
        if (!lazy || !element || highlighted || typeof IntersectionObserver !== "function") {
          build(doc);
          return;
        }
        const still = renderStatic(element, doc, compact);
        setPhase({ kind: "static" });
        const near = new IntersectionObserver((entries) => {
          if (entries.some((e) => e.isIntersecting)) start();
        }, { rootMargin: BUILD_MARGIN });
        const onPress = (e: MouseEvent) => start({ left: e.clientX, top: e.clientY });
        const waitForHighlight = appStore.subscribe((state) => {
          if (state.highlight?.sceneId === docKey) start();
        });
        const waitForRequest = subscribeEditors(() => {
          if (editorWanted(docKey)) start();
        });
        noteWaiting(docKey, true);
        stopWaiting = () => {
          near.disconnect();
          still.removeEventListener("mousedown", onPress);
          waitForHighlight();
          waitForRequest();
          noteWaiting(docKey, false);
        };
        function start(clickedAt?: { left: number; top: number }) {
          stopWaiting();
          stopWaiting = () => {};
          if (!cancelled) build(doc, clickedAt);
        }
        near.observe(element);
        still.addEventListener("mousedown", onPress);
      },
      (error: unknown) => {
        if (cancelled) return;
        if (error instanceof BrokenDocError) setPhase({ kind: "broken", error });
        else reportError(error);
      },
    );

    return () => {
      cancelled = true;
      stopWaiting();
      stopHighlight();
      pane?.removeEventListener("scroll", onScroll);
      if (!live) return;
      // The pending save reads the last document it was given, so it still runs after the editor is gone.
      flushSave(docKey).catch(() => undefined);
      rememberNow();
      unregisterEditor(docKey, live);
      live.destroy();
    };
  }, [docKey, compact, lazy]);

  return (
    <div className={`doc-editor${compact ? " compact" : ""}${phase.kind === "static" ? " waiting" : ""}`}>
      {phase.kind === "loading" && <div className="doc-loading faint">…</div>}
      {phase.kind === "broken" && <BrokenDoc error={phase.error} onRepair={onRepair} />}
      {/* Empty until the editor is built into it; never hidden, so that the editor can take the focus at once. */}
      <div ref={mount} className="doc-mount" />
      {editor && phase.kind === "ready" && <FormatBar editor={editor} sceneId={isSceneKey(docKey) ? docKey : null} />}
    </div>
  );
}

export const BROKEN_DOC_NOTE =
  "Zapisany tekst pozostaje w pliku bez zmian i nic go nie nadpisze. Poniżej jego treść do czytania.";

function BrokenDoc({ error, onRepair }: { error: BrokenDocError; onRepair?: (broken: BrokenDocError) => Promise<void> }) {
  const [busy, setBusy] = useState(false);
  const text = error.plain !== "" ? error.plain : error.raw;
  return (
    <div className="broken-doc">
      <p className="broken-doc-message" role="alert">
        Tego tekstu nie da się otworzyć w edytorze: {error.detail}. {BROKEN_DOC_NOTE}
      </p>
      {onRepair && (
        <button
          type="button"
          disabled={busy}
          onClick={() => {
            setBusy(true);
            onRepair(error)
              .catch(reportError)
              .finally(() => setBusy(false));
          }}
        >
          Edytuj jako zwykły tekst
        </button>
      )}
      <div className="broken-doc-text">{text}</div>
    </div>
  );
}
