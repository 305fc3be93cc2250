// Rewriting a selected fragment: the request for a new version, and putting
// the changes the author chose into the scene. Changes go in word by word
// where the text still matches, so bold, comment anchors and mentions around
// them survive; the fragment is replaced as a whole only when that cannot be
// done. The scene's text goes to the history before anything changes.
import type { Editor } from "@tiptap/core";
import { Fragment, Slice, type Node as PMNode, type Schema } from "@tiptap/pm/model";
import { closeHistory } from "@tiptap/pm/history";
import { Transform } from "@tiptap/pm/transform";
import { getState } from "../data/app_state";
import { reportError } from "../data/errors";
import { flushSave } from "../data/save_queue";
import { snapshotRevision } from "../data/scene_text";
import type { DocRange } from "../doc/doc";
import type { CardNames } from "../doc/doc_text";
import { locateQuote } from "../doc/quotes";
import { editorFor } from "../editor/editor_registry";
import { confirmDialog } from "../host/dialogs";
import { aiCall, estimateCost, type AiResult } from "./ai_call";
import { fragmentSurroundings, scenePlainText } from "./context";
import { tokenEstimate } from "./costs";
import { callOptions, REDACTION_SURROUNDINGS } from "./feature_calls";
import { delimited, redactionSystem, type RedactionLevel } from "./prompts";
import { readRange } from "./range_reader";
import { styleBlock } from "./style_library";
import { composeText, type DiffSegment } from "./word_diff";

export const NOT_OPEN = "Scena nie jest otwarta w edytorze — otwórz ją i spróbuj ponownie.";
export const NOT_FOUND = "Nie mogę znaleźć oryginalnego fragmentu — tekst w międzyczasie się zmienił.";
export const CUT_ANSWER = "Odpowiedź AI została ucięta — zaznacz krótszy fragment.";
export const REVISION_REASON = "przed-redakcja-ai";

/** The author's fragment as it was when the dialog opened. */
export interface RedactionFragment {
  from: number;
  to: number;
  /** The fragment's text, trimmed. */
  text: string;
}

/** A refusal to apply that leaves the text untouched and the dialog open. */
export class RedactionRefusal extends Error {}

// ---------------------------------------------------------------------------
// Proposing.

/** The one user message of the request. */
export function redactionMessage(fragment: string, wish: string, plan: string, sceneText: string): string {
  const { before, after } = fragmentSurroundings(sceneText, fragment, REDACTION_SURROUNDINGS);
  let out = "";
  if (plan.trim() !== "") out += `Co dzieje się w scenie: ${plan}\n\n`;
  if (before !== "") out += `Tekst przed fragmentem (tylko kontekst): …${before}\n\n`;
  if (after !== "") out += `Tekst po fragmencie (tylko kontekst): ${after}…\n\n`;
  if (wish.trim() !== "") out += `Dodatkowe życzenie autora: ${wish.trim()}\n\n`;
  return `${out}Fragment do przeredagowania:\n${delimited(fragment)}`;
}

/** What a proposal will cost about, shown before the author asks for one. */
export function redactionEstimate(fragment: string): number {
  return estimateCost({
    task: "redakcja",
    system: "",
    messages: [{ role: "user", content: fragment + " ".repeat(1200) }],
    expectedOutput: 1.2 * tokenEstimate(fragment),
  });
}

export interface ProposeRequest {
  sceneId: string;
  fragment: string;
  wish: string;
  level: RedactionLevel;
  onText?: (whole: string) => void;
  signal?: AbortSignal;
}

export async function proposeRedaction({ sceneId, fragment, wish, level, onText, signal }: ProposeRequest): Promise<AiResult> {
  const sceneText = await scenePlainText(sceneId);
  const plan = getState().nodes[sceneId]?.summary ?? "";
  return aiCall({
    ...callOptions("redaction", fragment),
    system: redactionSystem(level, styleBlock()),
    messages: [{ role: "user", content: redactionMessage(fragment, wish, plan, sceneText) }],
    refId: sceneId,
    onText,
    signal,
  });
}

// ---------------------------------------------------------------------------
// Applying.

const collapse = (text: string) => text.trim().replace(/\s+/g, " ");

/**
 * Where the author's fragment is now: the stored range while its text still
 * reads the same, else an exact quote match (one nearest the stored range
 * first). A loose match means the words changed, and is no match.
 */
export function locateFragment(doc: PMNode, fragment: RedactionFragment, cards?: CardNames): DocRange | null {
  const to = Math.min(fragment.to, doc.content.size);
  if (fragment.from < to && readRange(doc, fragment.from, to, cards).text.trim() === fragment.text) {
    return { from: fragment.from, to };
  }
  const hit = locateQuote(doc, fragment.text, { from: fragment.from, to }, cards);
  if (!hit) return null;
  return collapse(readRange(doc, hit.from, hit.to, cards).text) === collapse(fragment.text) ? hit : null;
}

export interface TextEdit {
  from: number;
  to: number;
  text: string;
}

/**
 * The document edits that put the chosen changes in place, or null when
 * that cannot be done: the range no longer reads as the fragment, a change
 * adds or removes a line break, or a change has no place in the document.
 * A change touching part of a mention's name takes the whole mention, the
 * untouched part of the name kept around the new text.
 */
export function inPlaceEdits(
  doc: PMNode,
  range: DocRange,
  fragment: string,
  segments: readonly DiffSegment[],
  chosen: ReadonlySet<number>,
  cards?: CardNames,
): TextEdit[] | null {
  const { text, positions } = readRange(doc, range.from, range.to, cards);
  if (text.trim() !== fragment) return null;
  const s = text.length - text.trimStart().length;
  const at = (i: number): number | null => (i >= 0 && i < positions.length ? positions[i] : null);
  const edits: TextEdit[] = [];
  let k = 0;
  for (const seg of segments) {
    if (seg.kind === "same") {
      k += seg.text.length;
      continue;
    }
    const start = s + k;
    k += seg.del.length;
    if (!chosen.has(seg.id)) continue;
    if (seg.del.includes("\n") || seg.ins.includes("\n")) return null;
    let i0 = start;
    let i1 = start + seg.del.length;
    const inside = seg.del === "" ? at(start - 1) !== null && at(start - 1) === at(start) : false;
    if (seg.del === "" && !inside) {
      const before = at(start - 1);
      const point = before !== null ? before + 1 : at(start);
      if (point === null) return null;
      edits.push({ from: point, to: point, text: seg.ins });
      continue;
    }
    // A mention's name is many characters at one position: widen to all of it.
    const anchor = at(seg.del === "" ? start : i0);
    if (anchor === null) return null;
    while (at(i0 - 1) !== null && at(i0 - 1) === at(i0)) i0--;
    if (seg.del === "") i1 = start;
    while (at(i1) !== null && at(i1) === at(i1 - 1)) i1++;
    const from = at(i0);
    const last = at(i1 - 1);
    if (from === null || last === null) return null;
    edits.push({ from, to: last + 1, text: text.slice(i0, start) + seg.ins + text.slice(start + seg.del.length, i1) });
  }
  edits.sort((a, b) => a.from - b.from);
  for (let i = 1; i < edits.length; i++) if (edits[i].from < edits[i - 1].to) return null;
  return edits;
}

/** Inline nodes of a text: line feeds become hard breaks. */
function inlineNodes(schema: Schema, text: string): PMNode[] {
  const nodes: PMNode[] = [];
  text.split("\n").forEach((line, i) => {
    if (i > 0) nodes.push(schema.nodes.hardBreak.create());
    if (line !== "") nodes.push(schema.text(line));
  });
  return nodes;
}

/** The range replaced by a text: one piece inline, pieces between blank lines as paragraphs. */
function replaceWhole(editor: Editor, range: DocRange, text: string): void {
  const { state } = editor;
  const schema = state.schema;
  const pieces = text.split(/\n\s*\n/);
  const tr = closeHistory(state.tr);
  if (pieces.length === 1) {
    tr.replaceWith(range.from, range.to, inlineNodes(schema, text));
  } else {
    const paragraphs = pieces.map((piece) => schema.nodes.paragraph.create(null, inlineNodes(schema, piece.trim())));
    // Open at both ends: the first piece joins the text before the range, the last the text after it.
    tr.replace(range.from, range.to, new Slice(Fragment.from(paragraphs), 1, 1));
  }
  editor.view.dispatch(tr);
}

/** Adds the edits to a transaction, last to first so that earlier positions stay valid. */
export function addEdits<T extends Transform>(tr: T, edits: readonly TextEdit[]): T {
  for (let i = edits.length - 1; i >= 0; i--) {
    const e = edits[i];
    if (e.text === "") {
      tr.delete(e.from, e.to);
      continue;
    }
    // Replaced words pass their own formatting (bold, a comment anchor) on;
    // an insertion takes what typing there would.
    const $from = tr.doc.resolve(e.from);
    const first = $from.nodeAfter;
    const marks = e.from < e.to && first?.isText ? first.marks : $from.marks();
    tr.replaceWith(e.from, e.to, tr.doc.type.schema.text(e.text, marks));
  }
  return tr;
}

/** A document with the edits made, as the editor would make them. */
export function withEdits(doc: PMNode, edits: readonly TextEdit[]): PMNode {
  return addEdits(new Transform(doc), edits).doc;
}

/** The edits applied in one transaction, one undo step. */
function applyEdits(editor: Editor, edits: readonly TextEdit[]): void {
  editor.view.dispatch(addEdits(closeHistory(editor.state.tr), edits));
}

function liveEditor(sceneId: string): Editor {
  const editor = editorFor(sceneId);
  if (!editor || editor.isDestroyed) throw new RedactionRefusal(NOT_OPEN);
  return editor;
}

function foundRange(editor: Editor, fragment: RedactionFragment): DocRange {
  const range = locateFragment(editor.state.doc, fragment, getState().entities);
  if (!range) throw new RedactionRefusal(NOT_FOUND);
  return range;
}

export type ApplyOutcome = "declined" | "in-place" | "whole" | "failed";

/**
 * Puts the chosen changes into the scene's open editor after the author
 * confirms and the text went to the history. The scene not open or the
 * fragment gone throw a RedactionRefusal before anything is asked; a failure
 * after the confirmation goes to the general error display.
 */
export async function applyRedaction(
  sceneId: string,
  fragment: RedactionFragment,
  segments: readonly DiffSegment[],
  chosen: ReadonlySet<number>,
): Promise<ApplyOutcome> {
  foundRange(liveEditor(sceneId), fragment);
  const yes = await confirmDialog("Zastąpić zaznaczony fragment nową wersją? Obecny tekst sceny trafi do historii wersji.", {
    title: "Zastosować zmiany?",
    okLabel: "Zastosuj",
    cancelLabel: "Anuluj",
  });
  if (!yes) return "declined";
  try {
    await flushSave(sceneId);
    await snapshotRevision(sceneId, REVISION_REASON);
    // Looked up again: the editor may have been replaced while the history was written.
    const editor = liveEditor(sceneId);
    const range = foundRange(editor, fragment);
    const edits = inPlaceEdits(editor.state.doc, range, fragment.text, segments, chosen, getState().entities);
    if (edits) {
      applyEdits(editor, edits);
      return "in-place";
    }
    replaceWhole(editor, range, composeText(segments, chosen));
    return "whole";
  } catch (error) {
    reportError(error);
    return "failed";
  }
}
