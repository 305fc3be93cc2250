// "Znalezione problemy": the open consistency findings of the scenes in the
// book, in scene order, each with the way to its place in the text and the
// author's two answers.
import { useMemo } from "react";
import { useStore } from "zustand";
import { appStore } from "../../data/app_state";
import { reportError } from "../../data/errors";
import type { Comment, RecordMap } from "../../data/records";
import { displayTitle, type NodeMap } from "../../data/tree_rules";
import { openScene } from "../../editor/open_scene";
import { categoryLabel } from "../comment_categories";
import { sceneEditor, setCommentStatus, type CommentStatus } from "../comments_store";
import { openFinding } from "../open_finding";
import { sceneNumbers } from "./scene_options";
import "../ai.css";

export const NO_FINDINGS = "Brak otwartych problemów ze spójnością.";
export const ON_PURPOSE_TITLE = "To celowe (retrospekcja, kłamstwo, tajemnica…)";

/** The categories the consistency check files its findings under. */
export const FINDING_CATEGORIES: ReadonlySet<string> = new Set(["spojnosc", "chronologia", "postacie", "wiedza", "logika", "swiat"]);

const CONFIDENCE_WORDS: Readonly<Record<string, string>> = { srednia: "średnia" };

export interface Finding {
  comment: Comment;
  number: number;
}

/**
 * Open comments the consistency check left (a confidence and one of its
 * categories) on scenes in the book, by scene number and then by creation.
 * A finding of a scene in the trash stays a comment but is not listed.
 */
export function openFindings(comments: RecordMap<Comment>, numbers: ReadonlyMap<string, number>): Finding[] {
  const found: Finding[] = [];
  for (const comment of Object.values(comments)) {
    const number = numbers.get(comment.sceneId);
    if (number === undefined || comment.status !== "open" || comment.confidence === "" || !FINDING_CATEGORIES.has(comment.category)) continue;
    found.push({ comment, number });
  }
  return found.sort(
    (a, b) =>
      a.number - b.number ||
      a.comment.createdAt - b.comment.createdAt ||
      (a.comment.id < b.comment.id ? -1 : a.comment.id > b.comment.id ? 1 : 0),
  );
}

function run(work: () => Promise<unknown>): void {
  work().catch(reportError);
}

function FindingItem({ finding, nodes, numbers }: { finding: Finding; nodes: NodeMap; numbers: ReadonlyMap<string, number> }) {
  const { comment, number } = finding;
  const scene = nodes[comment.sceneId]!;
  const refs = comment.refs.filter((id) => id !== comment.sceneId && numbers.has(id));
  const answer = (status: CommentStatus) => run(() => setCommentStatus(comment.id, status, sceneEditor(comment.sceneId)));
  return (
    <li className={`finding confidence-${comment.confidence}`} data-comment-id={comment.id}>
      <div className="finding-head">
        <span className="comment-category">{categoryLabel(comment.category)}</span>
        <span className="finding-confidence">pewność: {CONFIDENCE_WORDS[comment.confidence] ?? comment.confidence}</span>
        <button type="button" className="link-button finding-scene" onClick={() => openFinding(comment.id)}>
          #{number} {displayTitle(scene, nodes)}
        </button>
      </div>
      <div className="comment-quote">„{comment.quote}”</div>
      <div className="comment-body">{comment.body}</div>
      {refs.length > 0 && (
        <div className="finding-refs">
          Por. sceny:{" "}
          {refs.map((id, i) => (
            <span key={id}>
              {i > 0 && ", "}
              <button type="button" className="link-button finding-ref" onClick={() => run(() => openScene(id))}>
                #{numbers.get(id)} {displayTitle(nodes[id]!, nodes)}
              </button>
            </span>
          ))}
        </div>
      )}
      <div className="finding-actions">
        <button type="button" onClick={() => answer("resolved")}>
          ✓ Poprawione
        </button>
        <button type="button" title={ON_PURPOSE_TITLE} onClick={() => answer("rejected")}>
          ✕ To celowe
        </button>
      </div>
    </li>
  );
}

export function FindingsList() {
  const comments = useStore(appStore, (s) => s.comments);
  const nodes = useStore(appStore, (s) => s.nodes);
  const numbers = useMemo(() => sceneNumbers(nodes), [nodes]);
  const findings = useMemo(() => openFindings(comments, numbers), [comments, numbers]);
  return (
    <section className="cons-section findings">
      <h3>Znalezione problemy ({findings.length})</h3>
      {findings.length === 0 ? (
        <p className="cons-empty">{NO_FINDINGS}</p>
      ) : (
        <ul className="finding-list">
          {findings.map((f) => (
            <FindingItem key={f.comment.id} finding={f} nodes={nodes} numbers={numbers} />
          ))}
        </ul>
      )}
    </section>
  );
}
