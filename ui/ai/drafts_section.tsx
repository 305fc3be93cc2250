// The AI panel's drafts: the co-author's request or the provocateur's kinds,
// the answer streaming in, and the scene's stored drafts below. What is being
// written is kept per scene, so an answer for one scene never shows under
// another and is still there on coming back.
import { useEffect } from "react";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import type { AiMode } from "../data/ai_settings";
import { onProjectChange } from "../data/project_token";
import { countText, wordsLabel } from "../doc/text_measures";
import { firstChars } from "../doc/text_cut";
import { DraftDialog } from "./draft_dialog";
import {
  DEFAULT_DRAFT_LENGTH,
  DRAFT_LENGTHS,
  PROVOCATEUR_KINDS,
  draftKindLabel,
  listDrafts,
  writeCoauthorDraft,
  writeProvocateurDraft,
  type Draft,
} from "./drafts";
import { AiErrorBox } from "./error_box";
import type { PanelSelection } from "./panel_scene";
import { Paragraphs } from "./paragraphs";
import { frameText } from "./stream_text";
import { styleBlock } from "./style_library";
import "./drafts.css";

interface DraftWork {
  request: string;
  words: number;
  /** The answer so far while one is being written, else null. */
  streamed: string | null;
  error: unknown;
  drafts: Draft[];
  /** The draft shown in the dialog. */
  open: Draft | null;
}

const IDLE: DraftWork = Object.freeze({ request: "", words: DEFAULT_DRAFT_LENGTH, streamed: null, error: null, drafts: [], open: null }) as DraftWork;

const draftWork = createStore<Record<string, DraftWork>>(() => ({}));
const running = new Map<string, AbortController>();

function workOf(sceneId: string): DraftWork {
  return draftWork.getState()[sceneId] ?? IDLE;
}

function patch(sceneId: string, changes: Partial<DraftWork>): void {
  draftWork.setState((all) => ({ ...all, [sceneId]: { ...(all[sceneId] ?? IDLE), ...changes } }));
}

// Another novel: nothing of the last one's drafts stays in view. A call still
// running ends by itself (its answer is not stored in the new novel).
onProjectChange(() => draftWork.setState({}, true));

export async function reloadDrafts(sceneId: string): Promise<void> {
  try {
    patch(sceneId, { drafts: await listDrafts(sceneId) });
  } catch (error) {
    patch(sceneId, { error });
  }
}

type Writer = (stream: { onText: (whole: string) => void; signal: AbortSignal; styleBlock: string }) => Promise<Draft>;

/** Runs one draft call for the scene; on success the list is read again and the new draft opens. */
export async function writeDraft(sceneId: string, writer: Writer): Promise<void> {
  if (running.has(sceneId)) return;
  const controller = new AbortController();
  running.set(sceneId, controller);
  patch(sceneId, { streamed: "", error: null });
  const stream = frameText((whole) => {
    if (running.get(sceneId) === controller) patch(sceneId, { streamed: whole });
  });
  try {
    const draft = await writer({ onText: stream.push, signal: controller.signal, styleBlock: styleBlock() });
    stream.cancel();
    // The list and the dialog show the new draft together.
    await reloadDrafts(sceneId);
    patch(sceneId, { streamed: null, open: draft });
  } catch (error) {
    stream.cancel();
    patch(sceneId, { streamed: null, error });
  } finally {
    if (running.get(sceneId) === controller) running.delete(sceneId);
  }
}

export function stopDraft(sceneId: string): void {
  running.get(sceneId)?.abort();
}

const QUICK_STARTS: ReadonlyArray<[label: string, start: string]> = [
  ["Dialog", "Napisz dialog: "],
  ["Opis", "Napisz opis: "],
  ["Fragment sceny", "Napisz fragment sceny, w którym "],
  ["Alternatywa", "Zaproponuj alternatywne rozwiązanie fabularne: "],
];

function StopButton({ sceneId }: { sceneId: string }) {
  return (
    <button type="button" className="draft-stop" onClick={() => stopDraft(sceneId)}>
      Przerwij
    </button>
  );
}

function Coauthor({ sceneId, work, selection }: { sceneId: string; work: DraftWork; selection: PanelSelection | null }) {
  const writing = work.streamed !== null;
  const send = () =>
    void writeDraft(sceneId, (stream) => writeCoauthorDraft({ sceneId, request: workOf(sceneId).request, selection, ...stream }));
  return (
    <>
      <div className="ai-section-label">Napisz dla mnie…</div>
      <div className="ai-actions">
        {QUICK_STARTS.map(([label, start]) => (
          <button key={label} type="button" disabled={writing} onClick={() => patch(sceneId, { request: start })}>
            {label}
          </button>
        ))}
      </div>
      <textarea
        rows={3}
        value={work.request}
        aria-label="Prośba do współautora"
        placeholder={
          selection ? "Prośba dotycząca zaznaczonego fragmentu, np. „rozwiń w dłuższy dialog”" : "Np. „Dialog Miry i Mirona przy ognisku, on unika odpowiedzi”"
        }
        onChange={(e) => patch(sceneId, { request: e.target.value })}
      />
      <div className="ai-actions">
        {writing ? (
          <StopButton sceneId={sceneId} />
        ) : (
          <button type="button" className="primary" disabled={work.request.trim() === ""} onClick={send}>
            {selection ? "Napisz (z zaznaczeniem)" : "Napisz"}
          </button>
        )}
      </div>
    </>
  );
}

function Provocateur({ sceneId, work }: { sceneId: string; work: DraftWork }) {
  const writing = work.streamed !== null;
  return (
    <>
      <div className="ai-section-label">Robocza wersja sceny</div>
      <p className="ai-hint">
        Materiał do krytyki i przepisania — trafia do szkiców, nie do tekstu. AI opiera się na planie sceny, postaciach i końcówce poprzedniej sceny.
      </p>
      <label className="ai-draft-length">
        Długość:{" "}
        <select value={work.words} disabled={writing} onChange={(e) => patch(sceneId, { words: Number(e.target.value) })}>
          {DRAFT_LENGTHS.map((n) => (
            <option key={n} value={n}>{`ok. ${n} słów`}</option>
          ))}
        </select>
      </label>
      <div className="ai-actions">
        {PROVOCATEUR_KINDS.map((kind) => (
          <button
            key={kind.id}
            type="button"
            disabled={writing}
            onClick={() =>
              void writeDraft(sceneId, (stream) => writeProvocateurDraft({ sceneId, kind: kind.id, words: workOf(sceneId).words, ...stream }))
            }
          >
            {kind.label}
          </button>
        ))}
        {writing && <StopButton sceneId={sceneId} />}
      </div>
    </>
  );
}

const PREVIEW_CHARS = 220;

/** The start of a draft for its row; "…" marks that more follows. */
export function draftPreview(text: string): string {
  const start = firstChars(text, PREVIEW_CHARS);
  return start.length < text.length ? start + "…" : start;
}

function whenText(time: number): string {
  return new Date(time).toLocaleString("pl-PL", { dateStyle: "short", timeStyle: "short" });
}

function DraftRow({ draft, onOpen }: { draft: Draft; onOpen: () => void }) {
  return (
    <li>
      <button type="button" className="draft-row" onClick={onOpen}>
        <span className="draft-row-head">
          {draft.kept ? "★ " : ""}
          <strong>{draftKindLabel(draft.kind)}</strong>
          {` ${wordsLabel(countText(draft.text).words)} · ${whenText(draft.createdAt)}`}
        </span>
        {draft.instruction !== "" && <span className="draft-row-request">{`„${draft.instruction}”`}</span>}
        <span className="draft-row-text">{draftPreview(draft.text)}</span>
      </button>
    </li>
  );
}

export function DraftsSection({ sceneId, mode, selection }: { sceneId: string; mode: AiMode; selection: PanelSelection | null }) {
  const work = useStore(draftWork, (all) => all[sceneId] ?? IDLE);
  const shown = mode === "wspolautor" || mode === "prowokator";
  useEffect(() => {
    if (shown) void reloadDrafts(sceneId);
  }, [sceneId, shown]);
  if (!shown) return null;
  return (
    <section className="ai-drafts">
      {mode === "wspolautor" ? <Coauthor sceneId={sceneId} work={work} selection={selection} /> : <Provocateur sceneId={sceneId} work={work} />}
      {work.streamed !== null && (
        <div className="draft-preview" aria-live="polite">
          {work.streamed === "" ? <span className="ai-busy">Piszę…</span> : <Paragraphs text={work.streamed} />}
        </div>
      )}
      <AiErrorBox error={work.error} />
      <div className="ai-section-label draft-list-label">{`Szkice tej sceny (${work.drafts.length})`}</div>
      {work.drafts.length === 0 ? (
        <p className="ai-hint">Nic tu jeszcze nie ma.</p>
      ) : (
        <ul className="draft-list">
          {work.drafts.map((draft) => (
            <DraftRow key={draft.id} draft={draft} onOpen={() => patch(sceneId, { open: draft })} />
          ))}
        </ul>
      )}
      {work.open && (
        <DraftDialog
          key={work.open.id}
          draft={work.open}
          onClose={() => patch(sceneId, { open: null })}
          onChanged={() => void reloadDrafts(sceneId)}
        />
      )}
    </section>
  );
}
