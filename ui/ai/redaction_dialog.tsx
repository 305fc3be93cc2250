// "Redakcja równoległa": the author's fragment beside the assistant's
// rewrite of it, the word changes between them to pick from, and applying
// the picked ones to the scene. The proposal can be edited; the changes
// follow at once, and a change the author rejected stays rejected.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode, type UIEvent } from "react";
import { createPortal } from "react-dom";
import { aiSettings } from "../data/ai_settings";
import { Dialog } from "../widgets/dialog";
import { AiError } from "./ai_call";
import { costText } from "./costs";
import { AiErrorBox } from "./error_box";
import { REDACTION_LEVELS, type RedactionLevel } from "./prompts";
import { applyRedaction, CUT_ANSWER, proposeRedaction, redactionEstimate, type RedactionFragment } from "./redaction";
import { carryUnchecked, wordDiff, type ChangeSegment, type DiffSegment } from "./word_diff";
import "./redaction_dialog.css";

export interface RedactionDialogProps {
  sceneId: string;
  fragment: RedactionFragment;
  onClose: () => void;
}

const LEVEL_IDS = Object.keys(REDACTION_LEVELS) as RedactionLevel[];

function changesOf(segments: readonly DiffSegment[]): ChangeSegment[] {
  return segments.filter((s): s is ChangeSegment => s.kind === "change");
}

/** The target's scroll offset at the source's relative position. */
export function sharedScrollTop(source: { scrollTop: number; scrollHeight: number; clientHeight: number }, target: { scrollHeight: number; clientHeight: number }): number {
  return (source.scrollTop / Math.max(1, source.scrollHeight - source.clientHeight)) * (target.scrollHeight - target.clientHeight);
}

/** The author's fragment drawn from the diff: removed words struck through, or marked as kept. */
function AuthorText({ segments, unchecked }: { segments: readonly DiffSegment[]; unchecked: ReadonlySet<number> }) {
  const parts: ReactNode[] = segments.map((s, i) => {
    if (s.kind === "same") return <span key={i}>{s.text}</span>;
    if (s.del === "") return null;
    const kept = unchecked.has(s.id);
    return (
      <del key={i} className={kept ? "redaction-kept" : "redaction-del"} title={kept ? "Zostaje bez zmian" : undefined}>
        {s.del}
      </del>
    );
  });
  return <>{parts}</>;
}

export function RedactionDialog({ sceneId, fragment, onClose }: RedactionDialogProps) {
  const [level, setLevel] = useState<RedactionLevel>(() => aiSettings().intervention);
  const [wish, setWish] = useState("");
  const [proposal, setProposal] = useState<string | null>(null);
  const [segments, setSegments] = useState<DiffSegment[]>([]);
  const [unchecked, setUnchecked] = useState<Set<number>>(() => new Set());
  const [streaming, setStreaming] = useState<string | null>(null);
  const [running, setRunning] = useState<AbortController | null>(null);
  const [truncated, setTruncated] = useState(false);
  const [sharedScroll, setSharedScroll] = useState(true);
  const [total, setTotal] = useState(0);
  const [error, setError] = useState<unknown>(null);
  const [applying, setApplying] = useState(false);

  const estimate = useMemo(() => costText(redactionEstimate(fragment.text)), [fragment.text]);
  const changes = changesOf(segments);
  const checkedCount = changes.filter((c) => !unchecked.has(c.id)).length;

  // A call still running when the dialog goes is stopped.
  const runningRef = useRef<AbortController | null>(null);
  runningRef.current = running;
  useEffect(() => () => runningRef.current?.abort(), []);

  const close = () => {
    running?.abort();
    onClose();
  };

  const propose = async () => {
    if (running) return;
    const controller = new AbortController();
    setRunning(controller);
    setStreaming("");
    setError(null);
    try {
      const result = await proposeRedaction({
        sceneId,
        fragment: fragment.text,
        wish,
        level,
        onText: (whole) => setStreaming(whole),
        signal: controller.signal,
      });
      setTotal((t) => t + result.costUsd);
      const text = result.text.trim();
      setProposal(text);
      setSegments(wordDiff(fragment.text, text));
      setUnchecked(new Set());
      setTruncated(result.truncated);
    } catch (failure) {
      if (failure instanceof AiError && failure.costUsd) setTotal((t) => t + failure.costUsd!);
      if (!controller.signal.aborted) setError(failure);
    } finally {
      setRunning(null);
      setStreaming(null);
    }
  };

  const editProposal = (text: string) => {
    const next = wordDiff(fragment.text, text);
    setUnchecked(carryUnchecked(segments, unchecked, next));
    setSegments(next);
    setProposal(text);
  };

  const toggle = (id: number) =>
    setUnchecked((previous) => {
      const next = new Set(previous);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const apply = async (all: boolean) => {
    if (applying) return;
    const chosen = new Set(changes.filter((c) => all || !unchecked.has(c.id)).map((c) => c.id));
    setError(null);
    setApplying(true);
    try {
      const outcome = await applyRedaction(sceneId, fragment, segments, chosen);
      if (outcome !== "declined") onClose();
    } catch (refusal) {
      setError(refusal);
    } finally {
      setApplying(false);
    }
  };

  // Shared scrolling; the guard stops the other pane's echo from scrolling back.
  const left = useRef<HTMLDivElement>(null);
  const right = useRef<HTMLTextAreaElement>(null);
  const echo = useRef<HTMLElement | null>(null);
  const follow = (event: UIEvent<HTMLElement>, other: HTMLElement | null) => {
    const source = event.currentTarget;
    if (echo.current === source) {
      echo.current = null;
      return;
    }
    if (!sharedScroll || !other) return;
    const top = sharedScrollTop(source, other);
    if (Math.abs(other.scrollTop - top) < 1) return;
    echo.current = other;
    other.scrollTop = top;
  };

  const hasProposal = proposal !== null;
  const applyBlocked = !hasProposal || running !== null || truncated || applying;
  const blockedTitle = truncated ? CUT_ANSWER : undefined;

  const foot = (
    <>
      <label className="redaction-foot-info">
        <input type="checkbox" checked={sharedScroll} onChange={(e) => setSharedScroll(e.target.checked)} /> wspólne przewijanie
        {total > 0 && <span className="redaction-cost">{" · koszt: " + costText(total)}</span>}
      </label>
      <button type="button" onClick={close}>
        Odrzuć i zamknij
      </button>
      <button type="button" disabled={applyBlocked || changes.length === 0} title={blockedTitle} onClick={() => void apply(false)}>
        Zastosuj wybrane zmiany
      </button>
      <button type="button" className="primary" disabled={applyBlocked} title={blockedTitle} onClick={() => void apply(true)}>
        Zastosuj całą propozycję
      </button>
    </>
  );

  return (
    <Dialog title="Redakcja równoległa" onClose={close} foot={foot} closeOnOutside={false} className="redaction-dialog">
      <div className="redaction-controls">
        <select aria-label="Poziom redakcji" value={level} onChange={(e) => setLevel(e.target.value as RedactionLevel)}>
          {LEVEL_IDS.map((id) => (
            <option key={id} value={id}>
              {REDACTION_LEVELS[id].label}
            </option>
          ))}
        </select>
        <input
          type="text"
          className="redaction-wish"
          value={wish}
          placeholder="Własne życzenie (opcjonalnie), np. mniej opisów, więcej napięcia"
          onChange={(e) => setWish(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !running) {
              e.preventDefault();
              void propose();
            }
          }}
        />
        {running ? (
          <button type="button" onClick={() => running.abort()}>
            Przerwij
          </button>
        ) : (
          <button type="button" className={hasProposal ? undefined : "primary"} title={`Szacowany koszt: ${estimate}`} onClick={() => void propose()}>
            {hasProposal ? "Wygeneruj ponownie" : "Zaproponuj"}
          </button>
        )}
      </div>
      <AiErrorBox error={error} />
      {truncated && !running && (
        <p className="redaction-cut" role="alert">
          {CUT_ANSWER}
        </p>
      )}
      <div className="redaction-columns">
        <section className="redaction-pane">
          <div className="redaction-pane-title">Twój tekst</div>
          <div ref={left} className="redaction-text redaction-author" onScroll={(e) => follow(e, right.current)}>
            {hasProposal ? <AuthorText segments={segments} unchecked={unchecked} /> : fragment.text}
          </div>
        </section>
        <section className="redaction-pane">
          <div className="redaction-pane-title">
            Propozycja AI {hasProposal && !running && <span className="redaction-editable">(możesz ją edytować)</span>}
          </div>
          <textarea
            ref={right}
            className="redaction-text redaction-proposal"
            aria-label="Propozycja AI"
            value={running ? (streaming ?? "") : (proposal ?? "")}
            readOnly={running !== null || !hasProposal}
            placeholder={`Kliknij „Zaproponuj”. AI dostanie tylko ten fragment i trochę tekstu wokół (ok. ${estimate}).`}
            onChange={(e) => editProposal(e.target.value)}
            onScroll={(e) => follow(e, left.current)}
          />
        </section>
      </div>
      {hasProposal && !running && (
        <section className="redaction-changes">
          <div className="redaction-changes-head">
            <span>{"Zmiany (" + checkedCount + " z " + changes.length + " wybranych)"}</span>
            <button type="button" className="link-button" onClick={() => setUnchecked(new Set())}>
              wszystkie
            </button>
            <button type="button" className="link-button" onClick={() => setUnchecked(new Set(changes.map((c) => c.id)))}>
              żadna
            </button>
          </div>
          {changes.length === 0 ? (
            <p className="redaction-none">Brak zmian.</p>
          ) : (
            <ul className="redaction-change-list">
              {changes.map((c) => (
                <li key={c.id}>
                  <label>
                    <input type="checkbox" checked={!unchecked.has(c.id)} onChange={() => toggle(c.id)} />
                    <del className="redaction-del">{c.del}</del> <ins className="redaction-ins">{c.ins}</ins>
                  </label>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
    </Dialog>
  );
}

// The open dialog lives outside the panel's per-scene part, so that it stays
// while the panel turns to another scene: applying then meets a scene whose
// editor may be gone, and says so.
interface OpenRedaction {
  sceneId: string;
  fragment: RedactionFragment;
}

let current: OpenRedaction | null = null;
const listeners = new Set<() => void>();

function setOpen(next: OpenRedaction | null): void {
  current = next;
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Where the open redaction dialog is drawn; the AI panel holds it once. */
export function RedactionDialogHost() {
  const open = useSyncExternalStore(subscribe, () => current);
  useEffect(() => () => setOpen(null), []);
  if (!open) return null;
  return createPortal(
    <RedactionDialog key={`${open.sceneId}:${open.fragment.from}`} sceneId={open.sceneId} fragment={open.fragment} onClose={() => setOpen(null)} />,
    document.body,
  );
}

/** "Przeredaguj zaznaczenie…": the dialog on the panel selection of that moment, trimmed. */
export function RedactButton({ sceneId, selection }: { sceneId: string; selection: { from: number; to: number; text: string } | null }) {
  return (
    <button
      type="button"
      disabled={!selection}
      title={selection ? "AI zaproponuje nową wersję zaznaczonego fragmentu" : "Najpierw zaznacz fragment w tekście"}
      onClick={() => selection && setOpen({ sceneId, fragment: { from: selection.from, to: selection.to, text: selection.text.trim() } })}
    >
      Przeredaguj zaznaczenie…
    </button>
  );
}
