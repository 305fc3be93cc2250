// The notes tab of the right panel: the comments of the panel's scene in the
// order they stand in the text, filters, the author's new note, and a card
// for each comment.
import type { Editor } from "@tiptap/core";
import { useEffect, useState, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { appStore, setState } from "../data/app_state";
import { aiSettingsStore, assistantEnabled } from "../data/ai_settings";
import { reportError } from "../data/errors";
import type { Comment } from "../data/records";
import { displayTitle } from "../data/tree_rules";
import { commentStarts } from "../doc/comments";
import { AUTHOR_CATEGORY, CATEGORY_LABELS, categoryLabel } from "./comment_categories";
import { CommentCard } from "./comment_card";
import { addAuthorNote, sceneEditor } from "./comments_store";
import { useSceneKeyed, usePanelEditor, usePanelScene, usePanelSelection } from "./panel_scene";
import "./ai.css";

export const VARIANT_NOTICE = "Uwagi dotyczą wersji obowiązującej. Przełącz na nią, aby czytać i dodawać komentarze.";
export const NO_SCENE = "Wybierz scenę, żeby zobaczyć jej uwagi.";
export const NOTE_PLACEHOLDER = "Np. „sprawdzić imię strażnika”, „za szybko — rozbudować”";
export const EMPTY_LIST = "Zaznacz fragment tekstu i kliknij 💬 (nad zaznaczeniem albo powyżej), żeby dodać swoją uwagę.";
export const EMPTY_LIST_AI = " Komentarze AI dodasz w zakładce ✦ AI („Skomentuj scenę”).";
export const ADD_NOTE = "💬 Dodaj uwagę do zaznaczenia";
export const SELECT_FIRST = "Najpierw zaznacz fragment w tekście";

const QUOTE_SHOWN = 160;

export type Choice = "wszystkie" | "moje" | "ai";

const CHOICES: ReadonlyArray<[Choice, string]> = [
  ["wszystkie", "Wszystkie"],
  ["moje", "Moje"],
  ["ai", "AI"],
];

const KNOWN_ORDER = Object.keys(CATEGORY_LABELS);

function categoryRank(category: string): number {
  const i = KNOWN_ORDER.indexOf(category);
  return i < 0 ? KNOWN_ORDER.length : i;
}

/** Comments in the order they stand in the text (unanchored last), or by creation without an editor; ties by creation. */
export function orderComments(list: Comment[], starts: ReadonlyMap<string, number> | null): Comment[] {
  const at = (c: Comment) => starts?.get(c.id) ?? Infinity;
  return [...list].sort((a, b) => (starts ? at(a) - at(b) || 0 : 0) || a.createdAt - b.createdAt);
}

/**
 * Where each comment starts in the editor's text: looked at again at once
 * when the comments change (they are pinned right after), and shortly after
 * the text changes.
 */
function useAnchorStarts(editor: Editor | null, comments: unknown): ReadonlyMap<string, number> | null {
  const [starts, setStarts] = useState<ReadonlyMap<string, number> | null>(null);
  useEffect(() => {
    if (editor && !editor.isDestroyed) setStarts(commentStarts(editor.state.doc));
  }, [editor, comments]);
  useEffect(() => {
    if (!editor) {
      setStarts(null);
      return;
    }
    setStarts(commentStarts(editor.state.doc));
    // While the author types, the list is brought up to date a few times a second, not on every key.
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onUpdate = () => {
      if (timer !== null) return;
      timer = setTimeout(() => {
        timer = null;
        if (!editor.isDestroyed) setStarts(commentStarts(editor.state.doc));
      }, 150);
    };
    editor.on("update", onUpdate);
    return () => {
      editor.off("update", onUpdate);
      if (timer !== null) clearTimeout(timer);
    };
  }, [editor]);
  return starts;
}

function cutQuote(quote: string): string {
  const chars = Array.from(quote);
  return chars.length > QUOTE_SHOWN ? chars.slice(0, QUOTE_SHOWN).join("") + "…" : quote;
}

function NewNote({ sceneId, pending }: { sceneId: string; pending: { from: number; to: number; quote: string } }) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const blank = text.trim() === "";
  const save = () => {
    if (blank || busy) return;
    setBusy(true);
    addAuthorNote(sceneId, pending, pending.quote, text, sceneEditor(sceneId))
      .catch(reportError)
      .finally(() => setBusy(false));
  };
  const cancel = () => setState({ pendingNote: null });
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      cancel();
    } else if (e.key === "Enter" && (e.ctrlKey || !e.shiftKey)) {
      e.preventDefault();
      save();
    }
  };
  return (
    <div className="comment-card new-note">
      <div className="comment-card-head">
        <span className="comment-category">Nowa uwaga</span>
      </div>
      <div className="comment-quote">„{cutQuote(pending.quote)}”</div>
      <textarea
        rows={3}
        autoFocus
        value={text}
        placeholder={NOTE_PLACEHOLDER}
        aria-label="Treść nowej uwagi"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKey}
      />
      <div className="comment-actions">
        <button type="button" className="primary" disabled={blank || busy} onClick={save}>
          Zapisz
        </button>
        <button type="button" onClick={cancel}>
          Anuluj
        </button>
      </div>
    </div>
  );
}

export interface Filters {
  showClosed: boolean;
  choice: Choice;
  category: string | null;
}

const ALL_OPEN: Filters = Object.freeze({ showClosed: false, choice: "wszystkie", category: null }) as Filters;

function SceneComments({ sceneId, filters, setFilters }: { sceneId: string; filters: Filters; setFilters: (next: Filters) => void }) {
  const comments = useStore(appStore, (s) => s.comments);
  const activeComment = useStore(appStore, (s) => s.activeComment);
  const pendingNote = useStore(appStore, (s) => s.pendingNote);
  useStore(aiSettingsStore);
  const aiOn = assistantEnabled();
  const editor = usePanelEditor(sceneId);
  const selection = usePanelSelection(sceneId);
  const starts = useAnchorStarts(editor, comments);
  const { showClosed, choice, category } = filters;
  const setCategory = (next: string | null) => setFilters({ ...filters, category: next });

  const ofScene = Object.values(comments).filter((c) => c.sceneId === sceneId);
  const byStatus = showClosed ? ofScene : ofScene.filter((c) => c.status === "open");
  const byChoice =
    choice === "moje"
      ? byStatus.filter((c) => c.category === AUTHOR_CATEGORY)
      : choice === "ai"
        ? byStatus.filter((c) => c.category !== AUTHOR_CATEGORY)
        : byStatus;
  const categories = [...new Set(byChoice.map((c) => c.category).filter((c) => c !== AUTHOR_CATEGORY))].sort(
    (a, b) => categoryRank(a) - categoryRank(b) || a.localeCompare(b),
  );
  const showTags = choice !== "moje" && categories.length > 1;
  const shown = orderComments(showTags && category !== null ? byChoice.filter((c) => c.category === category) : byChoice, starts);
  const openCount = shown.filter((c) => c.status === "open").length;
  const pending = pendingNote && pendingNote.sceneId === sceneId ? pendingNote : null;

  const choose = (next: Choice) => setFilters({ ...filters, choice: next, category: null });
  const startNote = () => {
    if (selection) setState({ pendingNote: { sceneId, from: selection.from, to: selection.to, quote: selection.text.trim() } });
  };

  return (
    <>
      {pending ? (
        <NewNote key={`${pending.from}-${pending.to}-${pending.quote}`} sceneId={sceneId} pending={pending} />
      ) : (
        <div className="uwagi-add">
          <button type="button" disabled={!selection} title={selection ? undefined : SELECT_FIRST} onClick={startNote}>
            {ADD_NOTE}
          </button>
        </div>
      )}
      <div className="uwagi-filters">
        <span className="uwagi-count">Uwagi ({openCount})</span>
        <label className="uwagi-closed">
          <input type="checkbox" checked={showClosed} onChange={(e) => setFilters({ ...filters, showClosed: e.target.checked })} /> zamknięte
        </label>
        <div className="uwagi-choice" role="group" aria-label="Rodzaj uwag">
          {CHOICES.map(([id, label]) => (
            <button key={id} type="button" className={choice === id ? "current" : undefined} aria-pressed={choice === id} onClick={() => choose(id)}>
              {label}
            </button>
          ))}
        </div>
      </div>
      {showTags && (
        <div className="uwagi-tags">
          {categories.map((c) => (
            <button
              key={c}
              type="button"
              className={`uwagi-tag${category === c ? " current" : ""}`}
              aria-pressed={category === c}
              onClick={() => setCategory(category === c ? null : c)}
            >
              {categoryLabel(c)}
            </button>
          ))}
        </div>
      )}
      {shown.length === 0 ? (
        <p className="uwagi-empty">
          {EMPTY_LIST}
          {aiOn && EMPTY_LIST_AI}
        </p>
      ) : (
        <div className="uwagi-list">
          {shown.map((c) => (
            <CommentCard
              key={c.id}
              comment={c}
              active={c.id === activeComment}
              editor={editor}
              missing={starts !== null && !starts.has(c.id)}
              aiOn={aiOn}
            />
          ))}
        </div>
      )}
    </>
  );
}

export function UwagiTab() {
  const activeVariant = useStore(appStore, (s) => s.activeVariant);
  const nodes = useStore(appStore, (s) => s.nodes);
  const sceneId = usePanelScene();
  // Each scene keeps its own filters while the tab is open.
  const [filters, setFilters] = useSceneKeyed(sceneId, ALL_OPEN);
  if (activeVariant !== null) {
    return (
      <div className="uwagi">
        <p className="uwagi-empty">{VARIANT_NOTICE}</p>
      </div>
    );
  }
  const scene = sceneId !== null ? nodes[sceneId] : undefined;
  return (
    <div className="uwagi">
      <div className="uwagi-head">
        Uwagi
        {scene && (
          <>
            {" · "}
            <span className="uwagi-scene">{displayTitle(scene, nodes)}</span>
          </>
        )}
      </div>
      {scene ? <SceneComments key={scene.id} sceneId={scene.id} filters={filters} setFilters={setFilters} /> : <p className="uwagi-empty">{NO_SCENE}</p>}
    </div>
  );
}
