// The author's notes of the whole novel in one list: filtered by a phrase,
// open ones unless asked for the closed too. A note's link opens its scene on
// the quote; its button closes or reopens it.
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { reportError } from "../data/errors";
import type { Comment, RecordMap, TreeNode } from "../data/records";
import { displayTitle } from "../data/tree_rules";
import { Dialog } from "../widgets/dialog";
import { AUTHOR_CATEGORY } from "./comment_categories";
import { sceneEditor, setCommentStatus } from "./comments_store";
import { openFinding } from "./open_finding";
import "./author_notes.css";

export const NOTES_EMPTY = "Brak pasujących uwag. Dodasz je przyciskiem 💬 nad zaznaczonym tekstem.";

const lower = (text: string) => text.toLocaleLowerCase("pl");

/** The author's notes of scenes not in the trash, in the order of the comment table, matching the filter. */
export function authorNotes(
  comments: RecordMap<Comment>,
  nodes: RecordMap<TreeNode>,
  filter: string,
  withClosed: boolean,
): Comment[] {
  const wanted = lower(filter);
  return Object.values(comments).filter((c) => {
    if (c.category !== AUTHOR_CATEGORY) return false;
    const scene = nodes[c.sceneId];
    if (!scene || scene.deletedAt !== null) return false;
    if (!withClosed && c.status !== "open") return false;
    return lower(`${c.body} ${c.quote}`).includes(wanted);
  });
}

function NoteEntry({ note, nodes, onOpen }: { note: Comment; nodes: RecordMap<TreeNode>; onOpen: () => void }) {
  const [busy, setBusy] = useState(false);
  const open = note.status === "open";
  const toggle = async () => {
    setBusy(true);
    try {
      await setCommentStatus(note.id, open ? "resolved" : "open", sceneEditor(note.sceneId));
    } catch (error) {
      reportError(error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <li className={`author-note-entry${open ? "" : " closed"}`}>
      <div className="author-note-head">
        <button type="button" className="author-note-scene" onClick={onOpen}>
          {displayTitle(nodes[note.sceneId]!, nodes)}
        </button>
        <button type="button" className="author-note-status" disabled={busy} onClick={() => void toggle()}>
          {open ? "✓ Zrobione" : "Otwórz ponownie"}
        </button>
      </div>
      {note.quote !== "" && <blockquote className="author-note-quote">{note.quote}</blockquote>}
      <p className="author-note-body">{note.body}</p>
    </li>
  );
}

export function AuthorNotesDialog({ onClose }: { onClose: () => void }) {
  const comments = useStore(appStore, (s) => s.comments);
  const nodes = useStore(appStore, (s) => s.nodes);
  const [filter, setFilter] = useState("");
  const [withClosed, setWithClosed] = useState(false);
  const notes = useMemo(() => authorNotes(comments, nodes, filter, withClosed), [comments, nodes, filter, withClosed]);

  return (
    <Dialog title="Uwagi autora · cała powieść" ariaLabel="Uwagi do całej powieści" onClose={onClose} className="author-notes-dialog">
      <div className="author-notes-filters">
        <input
          className="wide-input"
          autoFocus
          placeholder="Filtruj uwagi…"
          aria-label="Filtruj uwagi"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
        <label>
          <input type="checkbox" checked={withClosed} onChange={(e) => setWithClosed(e.target.checked)} />
          {" Pokaż także zamknięte"}
        </label>
      </div>
      {notes.length === 0 ? (
        <p className="dialog-empty">{NOTES_EMPTY}</p>
      ) : (
        <ul className="author-notes-list">
          {notes.map((note) => (
            <NoteEntry
              key={note.id}
              note={note}
              nodes={nodes}
              onOpen={() => {
                openFinding(note.id);
                onClose();
              }}
            />
          ))}
        </ul>
      )}
    </Dialog>
  );
}
