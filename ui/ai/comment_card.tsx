// One comment in the notes tab: what it says about which quote, its actions
// (resolve, reject, edit, pin again, reopen, delete) and, under the
// assistant's comments, the discussion with the assistant.
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { appStore, setState } from "../data/app_state";
import { reportError } from "../data/errors";
import type { Comment } from "../data/records";
import { displayTitle } from "../data/tree_rules";
import { commentRange } from "../doc/comments";
import { openScene } from "../editor/open_scene";
import { AutoField } from "../editor/fields/auto_field";
import { noticeBox } from "../host/dialogs";
import { AUTHOR_CATEGORY, categoryLabel } from "./comment_categories";
import { anchorComment, deleteComment, editNoteText, setCommentStatus, type CommentStatus } from "./comments_store";
import { discussComment } from "./discussion";
import { AiErrorBox } from "./error_box";
import { commentThread, loadThread, type ThreadMessage } from "./threads";

export const MISSING_ANCHOR = "Nie znaleziono tego fragmentu w tekście (zmieniony albo usunięty).";
export const NOT_FOUND = "Nie znaleziono tego fragmentu w tekście.";
export const DISCUSSION_PLACEHOLDER = "Odpowiedz AI, np. „to celowe, bo…”";

const CONFIDENCE_LABELS: Readonly<Record<string, string>> = { srednia: "średnia" };

function statusLabel(comment: Comment): string | null {
  if (comment.status === "resolved") return comment.category === AUTHOR_CATEGORY ? "zrobione" : "rozwiązany";
  if (comment.status === "rejected") return "odrzucony";
  return null;
}

// ---------------------------------------------------------------------------
// Discussions, kept by comment so that one streaming answer stays with its
// card whatever the tab shows meanwhile; several may stream at once.

interface DiscussionState {
  open: boolean;
  messages: ThreadMessage[] | null;
  /** The answer so far while one streams; null otherwise. */
  streamed: string | null;
  error: unknown;
  draft: string;
}

const CLOSED: DiscussionState = Object.freeze({ open: false, messages: null, streamed: null, error: null, draft: "" }) as DiscussionState;

const discussions = createStore<Record<string, DiscussionState>>(() => ({}));

function discussionOf(id: string): DiscussionState {
  return discussions.getState()[id] ?? CLOSED;
}

function patchDiscussion(id: string, changes: Partial<DiscussionState>): void {
  discussions.setState((all) => ({ ...all, [id]: { ...(all[id] ?? CLOSED), ...changes } }));
}

function toggleDiscussion(id: string): void {
  const open = !discussionOf(id).open;
  patchDiscussion(id, { open });
  if (open) {
    loadThread(commentThread(id)).then(
      (messages) => patchDiscussion(id, { messages }),
      (error: unknown) => patchDiscussion(id, { error }),
    );
  }
}

async function sendToDiscussion(id: string): Promise<void> {
  const state = discussionOf(id);
  const text = state.draft.trim();
  if (text === "" || state.streamed !== null) return;
  patchDiscussion(id, { streamed: "", error: null });
  try {
    const { messages } = await discussComment(id, text, (whole) => patchDiscussion(id, { streamed: whole }));
    patchDiscussion(id, { streamed: null, draft: "", messages: messages ?? discussionOf(id).messages });
  } catch (error) {
    // The author's text stays in the box for another try.
    patchDiscussion(id, { streamed: null, error });
  }
}

function Discussion({ id }: { id: string }) {
  const state = useStore(discussions, (all) => all[id] ?? CLOSED);
  const busy = state.streamed !== null;
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey) return;
    e.preventDefault();
    void sendToDiscussion(id);
  };
  return (
    <div className="comment-discussion" onClick={(e) => e.stopPropagation()}>
      {(state.messages ?? []).map((m) => (
        <div key={m.id} className={`discussion-message ${m.role}`}>
          {m.content}
        </div>
      ))}
      {busy && <div className="discussion-message assistant streaming">{state.streamed === "" ? "…" : state.streamed}</div>}
      <AiErrorBox error={state.error} />
      <textarea
        rows={2}
        value={state.draft}
        placeholder={DISCUSSION_PLACEHOLDER}
        aria-label="Odpowiedź do dyskusji"
        onChange={(e) => patchDiscussion(id, { draft: e.target.value })}
        onKeyDown={onKey}
      />
    </div>
  );
}

// ---------------------------------------------------------------------------
// The card.

/** Selects the anchored range in the editor and brings it to the middle of the pane. */
export function showInText(editor: Editor, id: string): void {
  const range = commentRange(editor.state.doc, id);
  if (!range) return;
  const { doc } = editor.state;
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(doc, range.from, range.to)));
  try {
    const pane = editor.view.dom.closest<HTMLElement>(".centre");
    const coords = editor.view.coordsAtPos(range.from);
    if (pane) {
      const box = pane.getBoundingClientRect();
      pane.scrollTop += coords.top - box.top - pane.clientHeight / 2;
    }
  } catch {
    // Nothing laid out to measure.
  }
}

export interface CommentCardProps {
  comment: Comment;
  active: boolean;
  /** The scene's open editor, if any. */
  editor: Editor | null;
  /** Whether the anchor is missing from the open editor's text. */
  missing: boolean;
  aiOn: boolean;
}

function run(work: () => Promise<unknown>): void {
  work().catch(reportError);
}

export function CommentCard({ comment, active, editor, missing, aiOn }: CommentCardProps) {
  const card = useRef<HTMLDivElement>(null);
  const [editing, setEditing] = useState(false);
  const nodes = useStore(appStore, (s) => s.nodes);
  const discussionOpen = useStore(discussions, (all) => all[comment.id]?.open ?? false);
  const note = comment.category === AUTHOR_CATEGORY;
  const open = comment.status === "open";
  const closed = statusLabel(comment);
  const refs = comment.refs.filter((id) => nodes[id] && nodes[id]!.deletedAt === null);

  useEffect(() => {
    if (active) card.current?.scrollIntoView?.({ block: "nearest" });
  }, [active]);

  const select = () => {
    setState({ activeComment: comment.id });
    if (editor && !editor.isDestroyed) showInText(editor, comment.id);
  };
  const setStatus = (status: CommentStatus) => run(() => setCommentStatus(comment.id, status, editor));
  const pinAgain = () => {
    if (!editor || !anchorComment(editor, comment)) run(() => noticeBox(NOT_FOUND));
  };
  const stop = (e: MouseEvent) => e.stopPropagation();

  return (
    <div
      ref={card}
      className={`comment-card${active ? " active" : ""}${closed ? " closed" : ""}${note ? " author" : ""}`}
      data-comment-id={comment.id}
      onClick={select}
    >
      <div className="comment-card-head">
        <span className="comment-category">{categoryLabel(comment.category)}</span>
        {closed && <span className="comment-status">{closed}</span>}
      </div>
      <div className="comment-quote">„{comment.quote}”</div>
      {open && missing && <div className="comment-missing">{MISSING_ANCHOR}</div>}
      {editing ? (
        <div className="comment-edit" onClick={stop}>
          <AutoField value={comment.body} multiline rows={3} label="Treść uwagi" onSave={(text) => editNoteText(comment.id, text)} />
        </div>
      ) : (
        <div className="comment-body">{comment.body}</div>
      )}
      {comment.suggestion !== "" && (
        <div className="comment-suggestion">
          <span className="comment-line-label">Propozycja: </span>
          {comment.suggestion}
        </div>
      )}
      {comment.confidence !== "" && (
        <div className="comment-confidence">pewność: {CONFIDENCE_LABELS[comment.confidence] ?? comment.confidence}</div>
      )}
      {refs.length > 0 && (
        <div className="comment-refs" onClick={stop}>
          Por.:{" "}
          {refs.map((id, i) => (
            <span key={id}>
              {i > 0 && ", "}
              <button type="button" className="link-button comment-ref" onClick={() => run(() => openScene(id))}>
                {displayTitle(nodes[id]!, nodes)}
              </button>
            </span>
          ))}
        </div>
      )}
      <div className="comment-actions" onClick={stop}>
        {open ? (
          <>
            <button type="button" title={note ? "Załatwione" : "Uwaga uwzględniona"} onClick={() => setStatus("resolved")}>
              {"✓ " + (note ? "Zrobione" : "Rozwiązane")}
            </button>
            {!note && (
              <button type="button" title="Nie zgadzam się / to celowe" onClick={() => setStatus("rejected")}>
                ✕ Odrzuć
              </button>
            )}
            {note &&
              (editing ? (
                <button type="button" onClick={() => setEditing(false)}>
                  Gotowe
                </button>
              ) : (
                <button type="button" onClick={() => setEditing(true)}>
                  ✎ Edytuj
                </button>
              ))}
            {editor && missing && (
              <button type="button" onClick={pinAgain}>
                Przypnij ponownie
              </button>
            )}
          </>
        ) : (
          <button type="button" onClick={() => setStatus("open")}>
            Otwórz ponownie
          </button>
        )}
        {(note || !open) && (
          <button type="button" className="comment-delete" onClick={() => run(() => deleteComment(comment.id, editor))}>
            Usuń
          </button>
        )}
        {!note && aiOn && (
          <button type="button" className="comment-discuss" onClick={() => toggleDiscussion(comment.id)}>
            {"💬 " + (discussionOpen ? "Zwiń" : "Dyskusja")}
          </button>
        )}
      </div>
      {!note && aiOn && discussionOpen && <Discussion id={comment.id} />}
    </div>
  );
}
