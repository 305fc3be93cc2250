// "Witaj z powrotem": what the last work session did, what the author meant
// to do next, the assistant's reminder, and the sessions before it.
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { recapData, type RecapData } from "../ai/session_recap";
import { RecapSection } from "../ai/recap_section";
import { appStore, getState, setState } from "../data/app_state";
import { errorText, reportError } from "../data/errors";
import { now } from "../data/ids";
import { prefsStore, setPrefs } from "../data/prefs";
import { displayTitle } from "../data/tree_rules";
import { recentSessions, sessionWritesDone, setNextPlan, type WorkSession } from "../data/work_session";
import { firstChars } from "../doc/text_cut";
import { formatNumber } from "../doc/text_measures";
import { openScene } from "../editor/open_scene";
import { host } from "../host/api";
import { Dialog } from "../widgets/dialog";
import { scenesCount, sessionEnd, sessionLength, wordChange } from "./session_formats";
import "./sessions.css";

const NOTES_SHOWN = 5;
const SUMMARY_CHARS = 90;
// Notes written in the minute after the last save still belong to the session.
const NOTES_GRACE_MS = 60_000;

interface Summary {
  last: WorkSession | null;
  earlier: WorkSession[];
  notesAdded: number;
}

async function readSummary(): Promise<Summary> {
  await sessionWritesDone();
  const [last, ...earlier] = await recentSessions(8);
  if (!last) return { last: null, earlier: [], notesAdded: 0 };
  const [row] = await host.query("SELECT COUNT(*) AS n FROM ai_comment WHERE category = 'autor' AND created_at >= ? AND created_at <= ?", [
    last.startedAt,
    last.endedAt + NOTES_GRACE_MS,
  ]);
  return { last, earlier, notesAdded: Number(row?.n ?? 0) };
}

function close(): void {
  setState({ recapOpen: false });
}

/** Opens a scene with one of its notes shown in the notes tab. */
async function openNote(sceneId: string, commentId: string): Promise<void> {
  await openScene(sceneId);
  setPrefs({ showRight: true });
  setState({ rightTab: "uwagi", activeComment: commentId });
}

function go(action: () => Promise<void>): void {
  close();
  action().catch(reportError);
}

function NextPlanField({ session }: { session: WorkSession }) {
  const [text, setText] = useState(session.nextPlan);
  const [stored, setStored] = useState(session.nextPlan);
  const store = () => {
    if (text === stored) return;
    setNextPlan(session.id, text).then(() => setStored(text), reportError);
  };
  return (
    <textarea
      className="next-time-note"
      rows={2}
      value={text}
      placeholder="Np. „dokończyć rozmowę w karczmie, potem pościg”"
      aria-label="Twoja notatka „na następny raz”"
      onChange={(e) => setText(e.target.value)}
      onBlur={store}
    />
  );
}

function SessionBody({ summary, data }: { summary: Summary & { last: WorkSession }; data: RecapData }) {
  const { last, earlier, notesAdded } = summary;
  const nodes = useStore(appStore, (s) => s.nodes);
  const daily = useStore(appStore, (s) => s.goals.daily);
  const today = useStore(appStore, (s) => s.todayWords);
  const [showEarlier, setShowEarlier] = useState(false);
  const time = now();
  const titleOf = (id: string) => (nodes[id] ? displayTitle(nodes[id]!, nodes) : "");

  return (
    <>
      <section className="welcome-section">
        <h3>Ostatnio</h3>
        <p className="welcome-line">
          {sessionEnd(last.endedAt, time)} · {sessionLength(last.startedAt, last.endedAt)} · {wordChange(last.words)}
        </p>
        {data.touched.length > 0 && (
          <ul className="welcome-list">
            {data.touched.map((id) => {
              const parent = nodes[id]?.parentId ? nodes[nodes[id]!.parentId!] : undefined;
              const delta = last.scenes[id] ?? 0;
              return (
                <li key={id}>
                  <button type="button" className="welcome-link" onClick={() => go(() => openScene(id))}>
                    <span className="welcome-scene">{titleOf(id)}</span>
                    {parent && <span className="welcome-parent"> · {displayTitle(parent, nodes)}</span>}
                    <span className={`welcome-delta${delta < 0 ? " minus" : ""}`}>{wordChange(delta)}</span>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        {notesAdded > 0 && <p className="welcome-line muted">Dodane uwagi: {notesAdded}</p>}
      </section>

      <section className="welcome-section">
        <h3>Na teraz</h3>
        <div className="welcome-label">Twoja notatka „na następny raz”</div>
        <NextPlanField session={last} />
        {data.nextScenes.length > 0 && (
          <>
            <div className="welcome-label">Następne sceny w planie</div>
            <ul className="welcome-list">
              {data.nextScenes.map((id) => {
                const summaryText = nodes[id]?.summary.trim() ?? "";
                return (
                  <li key={id}>
                    <button type="button" className="welcome-link" onClick={() => go(() => openScene(id))}>
                      <span className="welcome-scene">{titleOf(id)}</span>
                      {summaryText !== "" && <span className="welcome-parent"> — {firstChars(summaryText, SUMMARY_CHARS)}</span>}
                    </button>
                  </li>
                );
              })}
            </ul>
          </>
        )}
        {data.openNotes.length > 0 && (
          <>
            <div className="welcome-label">Twoje otwarte uwagi ({data.openNotes.length})</div>
            <ul className="welcome-list">
              {data.openNotes.slice(0, NOTES_SHOWN).map((c) => (
                <li key={c.id}>
                  <button type="button" className="welcome-link" onClick={() => go(() => openNote(c.sceneId, c.id))}>
                    <span className="welcome-note">{c.body}</span>
                    <span className="welcome-parent"> · {titleOf(c.sceneId)}</span>
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
        {daily > 0 && (
          <p className="welcome-line">
            Cel na dziś: {formatNumber(Math.max(0, today))} / {formatNumber(daily)} słów
          </p>
        )}
      </section>

      <RecapSection data={data} />

      {earlier.length > 0 && (
        <section className="welcome-section">
          <button type="button" className="welcome-toggle" aria-expanded={showEarlier} onClick={() => setShowEarlier((o) => !o)}>
            {showEarlier ? "▾" : "▸"} Wcześniejsze sesje ({earlier.length})
          </button>
          {showEarlier && (
            <ul className="welcome-list earlier">
              {earlier.map((s) => (
                <li key={s.id} className="welcome-line">
                  {sessionEnd(s.endedAt, time)} · {sessionLength(s.startedAt, s.endedAt)} · {wordChange(s.words)} ·{" "}
                  {scenesCount(Object.keys(s.scenes).length)}
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
    </>
  );
}

export const NO_SESSIONS_TEXT =
  "Nie ma jeszcze zapisanych sesji pracy. Pojawią się, gdy zaczniesz pisać — następnym razem zobaczysz tu, co zrobiłeś i co planowałeś dalej.";

/** The welcome-back summary, drawn while `recapOpen` is set. */
export function WelcomeBackPanel() {
  const [summary, setSummary] = useState<Summary | null>(null);
  const [error, setError] = useState<string | null>(null);
  const greetOnOpen = useStore(prefsStore, (p) => p.greetOnOpen);

  useEffect(() => {
    let live = true;
    readSummary().then(
      (s) => live && setSummary(s),
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, []);

  const last = summary?.last ?? null;
  const data = last ? recapData(last, getState()) : null;
  return (
    <Dialog
      title={summary && !last ? "Ostatnie sesje" : "Witaj z powrotem"}
      onClose={close}
      className="welcome-dialog"
      foot={
        <>
          <label className="check-line foot-check">
            <input type="checkbox" checked={greetOnOpen} onChange={(e) => setPrefs({ greetOnOpen: e.target.checked })} />
            Pokazuj po otwarciu powieści (po przerwie)
          </label>
          <button type="button" className="primary" onClick={close}>
            Do pisania
          </button>
        </>
      }
    >
      {error && (
        <p className="dialog-error" role="alert">
          {error}
        </p>
      )}
      {summary && !last && <p className="dialog-text">{NO_SESSIONS_TEXT}</p>}
      {summary && last && data && <SessionBody summary={{ ...summary, last }} data={data} />}
    </Dialog>
  );
}
