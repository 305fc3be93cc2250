// Drafts: prose the assistant writes for a scene, kept in the project beside
// the novel's text and never part of it until the author copies, inserts or
// turns one into a version of the scene. A draft is stored only once its
// answer came whole or cut; a stopped or failed call stores nothing (what it
// cost is counted by the call itself).
import { getState } from "../data/app_state";
import { newId, now } from "../data/ids";
import { flushSave } from "../data/save_queue";
import { createVariant } from "../data/variants";
import { docFromPlainText } from "../doc/stored_doc";
import { checkedDoc, type DocJSON } from "../doc/doc";
import { countText } from "../doc/text_measures";
import { firstChars } from "../doc/text_cut";
import { host } from "../host/api";
import { aiCall } from "./ai_call";
import { AiError } from "./ai_error";
import { draftContext, scenePlainText } from "./context";
import { ALTERNATIVE_DRAFT_CHARS, callOptions } from "./feature_calls";
import type { PanelSelection } from "./panel_scene";
import { COAUTHOR_SYSTEM, delimited, provocateurSystem } from "./prompts";

export type ProvocateurKind = "szkic" | "alternatywa" | "dialog" | "zaskocz";
export type DraftKind = "wspolautor" | ProvocateurKind;

export interface Draft {
  id: string;
  sceneId: string;
  /** One of DraftKind, or whatever an older or newer program stored. */
  kind: string;
  instruction: string;
  text: string;
  kept: boolean;
  createdAt: number;
}

export const COAUTHOR_LABEL = "Współautor";

/** The provocateur's kinds in the order of their buttons: label and the instruction sent. */
export const PROVOCATEUR_KINDS: ReadonlyArray<{ id: ProvocateurKind; label: string; instruction: string }> = [
  { id: "szkic", label: "Pierwszy szkic", instruction: "Napisz pierwszy szkic tej sceny, zgodny z jej planem." },
  {
    id: "alternatywa",
    label: "Alternatywny przebieg",
    instruction:
      "Napisz alternatywny przebieg tej sceny: te same założenia i postacie, ale inne rozwiązanie wydarzeń niż w planie i obecnym tekście.",
  },
  {
    id: "dialog",
    label: "Wersja dialogowa",
    instruction: "Napisz wersję tej sceny opowiedzianą głównie przez dialog — mało opisu, dużo rozmowy, podtekst.",
  },
  {
    id: "zaskocz",
    label: "Zaskocz mnie",
    instruction:
      "Napisz wersję tej sceny z mniej oczywistym rozwojem wydarzeń — zaskakującym, ale wiarygodnym dla tych postaci i tego świata.",
  },
];

/** The lengths a rough version may be asked for, in words; the middle one is the default. */
export const DRAFT_LENGTHS = [500, 750, 1000] as const;
export const DEFAULT_DRAFT_LENGTH = 750;

/** The label of a kind in lists, titles and version names; an unknown kind shows as stored. */
export function draftKindLabel(kind: string): string {
  if (kind === "wspolautor") return COAUTHOR_LABEL;
  return PROVOCATEUR_KINDS.find((k) => k.id === kind)?.label ?? kind;
}

export const NO_PLAN =
  "Opisz najpierw w planie sceny, co ma się w niej wydarzyć (pole „Co się dzieje”) — szkic bez planu byłby zgadywaniem.";

function rowToDraft(r: Record<string, unknown>): Draft {
  return {
    id: String(r.id),
    sceneId: String(r.scene_id),
    kind: String(r.kind),
    instruction: String(r.instruction ?? ""),
    text: String(r.text ?? ""),
    kept: Number(r.kept) === 1,
    createdAt: Number(r.created_at),
  };
}

/** The scene's drafts, newest first. */
export async function listDrafts(sceneId: string): Promise<Draft[]> {
  const rows = await host.query(
    "SELECT id, scene_id, kind, instruction, text, kept, created_at FROM ai_draft WHERE scene_id = ? ORDER BY created_at DESC, id DESC",
    [sceneId],
  );
  return rows.map(rowToDraft);
}

export async function setDraftKept(id: string, kept: boolean): Promise<void> {
  await host.exec([{ sql: "UPDATE ai_draft SET kept = ? WHERE id = ?", params: [kept ? 1 : 0, id] }]);
}

export async function deleteDraft(id: string): Promise<void> {
  await host.exec([{ sql: "DELETE FROM ai_draft WHERE id = ?", params: [id] }]);
}

export const SCENE_GONE = "Scena została usunięta, zanim szkic był gotowy — nie zapisano go.";

async function storeDraft(sceneId: string, kind: DraftKind, instruction: string, answer: string): Promise<Draft> {
  // A scene deleted for ever while the answer came would leave a draft nothing lists or removes.
  if (!getState().nodes[sceneId]) throw new Error(SCENE_GONE);
  const t = now();
  const draft: Draft = { id: newId(t), sceneId, kind, instruction, text: answer.trim(), kept: false, createdAt: t };
  await host.exec([
    {
      sql: "INSERT INTO ai_draft (id, scene_id, kind, instruction, text, kept, created_at) VALUES (?, ?, ?, ?, ?, 0, ?)",
      params: [draft.id, sceneId, kind, instruction, draft.text, t],
    },
  ]);
  return draft;
}

interface Streaming {
  /** Receives the whole answer so far. */
  onText?: (whole: string) => void;
  signal?: AbortSignal;
  /** The author's style, added to the context when there is one. */
  styleBlock?: string;
}

export interface ProvocateurRequest extends Streaming {
  sceneId: string;
  kind: ProvocateurKind;
  words: number;
}

const blank = (text: string | undefined | null) => (text ?? "").trim() === "";

/**
 * Writes a rough version of the scene from its plan. Refused before anything
 * is sent when the scene has neither a plan nor text.
 */
export async function writeProvocateurDraft({ sceneId, kind, words, onText, signal, styleBlock = "" }: ProvocateurRequest): Promise<Draft> {
  await flushSave(sceneId);
  const text = await scenePlainText(sceneId);
  if (blank(getState().nodes[sceneId]?.summary) && blank(text)) throw new AiError("inne", NO_PLAN);
  const row = PROVOCATEUR_KINDS.find((k) => k.id === kind);
  if (!row) throw new Error(`Nieznany rodzaj szkicu: ${kind}`);
  let message = await draftContext(sceneId, styleBlock);
  if (kind === "alternatywa" && text !== "") {
    message += `\n\nObecny tekst sceny:\n${delimited(firstChars(text, ALTERNATIVE_DRAFT_CHARS))}`;
  }
  message += `\n\n${row.instruction}`;
  const result = await aiCall({
    ...callOptions("provocateur", words),
    system: provocateurSystem(words),
    messages: [{ role: "user", content: message }],
    refId: sceneId,
    onText,
    signal,
  });
  return storeDraft(sceneId, kind, "", result.text);
}

export interface CoauthorRequest extends Streaming {
  sceneId: string;
  request: string;
  selection: PanelSelection | null;
}

/** Writes what the author asked for, about the panel selection when there is one. */
export async function writeCoauthorDraft({ sceneId, request, selection, onText, signal, styleBlock = "" }: CoauthorRequest): Promise<Draft> {
  const asked = request.trim();
  if (asked === "") throw new AiError("inne", "Napisz, o co prosisz.");
  await flushSave(sceneId);
  let message = await draftContext(sceneId, styleBlock);
  if (selection) message += `\n\nZaznaczony fragment, do którego odnosi się prośba:\n${delimited(selection.text)}`;
  message += `\n\nProśba autora: ${asked}`;
  const result = await aiCall({
    ...callOptions("coauthor"),
    system: COAUTHOR_SYSTEM,
    messages: [{ role: "user", content: message }],
    refId: sceneId,
    onText,
    signal,
  });
  return storeDraft(sceneId, "wspolautor", asked, result.text);
}

/**
 * A draft's paragraphs: pieces between blank lines, a line of nothing but
 * spaces counting as blank; each piece trimmed, empty ones dropped.
 */
export function draftParagraphs(text: string): string[] {
  return text
    .replace(/\r\n?/g, "\n")
    .split(/\n\s*\n/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

/**
 * The document of a draft: one paragraph per piece, a single line break inside
 * one (lines of a dialogue) kept as a line break of the paragraph.
 */
export function draftDoc(text: string): DocJSON {
  const doc = docFromPlainText(draftParagraphs(text).join("\n\n"));
  checkedDoc(doc);
  return doc;
}

/** The name a draft takes as a version of its scene. */
export function draftVariantName(draft: Pick<Draft, "kind">): string {
  return `Szkic AI — ${draftKindLabel(draft.kind)}`;
}

/**
 * Adds the draft as a new version of its scene, after the scene's existing
 * versions; the current text is not touched. Returns the new version's id.
 */
export async function addDraftAsVariant(draft: Draft): Promise<string> {
  return createVariant(draft.sceneId, draftVariantName(draft), draftDoc(draft.text), countText(draft.text).words);
}
