// What the frame asks of the work sessions: the next-time question when a
// novel is left ("Co dalej następnym razem?") and the welcome-back summary
// after a break.
import { useState } from "react";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { getState, setState } from "../data/app_state";
import { errorText } from "../data/errors";
import { now } from "../data/ids";
import { prefsStore, setPrefs } from "../data/prefs";
import { flushAll } from "../data/save_queue";
import { currentSession, isLongBreak, recentSessions, sessionWritesDone, setNextPlan, type WorkSession } from "../data/work_session";
import { Dialog } from "../widgets/dialog";
import "./sessions.css";

/** "close": go on leaving; "back": the author chose "Wróć do pisania". */
export type NextTimeAnswer = "close" | "back";

interface Question {
  session: WorkSession;
  answer: (a: NextTimeAnswer) => void;
}

const questionStore = createStore<{ question: Question | null }>(() => ({ question: null }));

/**
 * Asks for the note for next time when this run wrote something and the
 * author wants to be asked; answers "close" at once otherwise. The first save
 * may still be waiting for its pause, and the session it starts is what
 * decides, so pending saves and their session writes go first.
 */
export async function askNextTime(): Promise<NextTimeAnswer> {
  if (!getState().project) return "close";
  await flushAll();
  await sessionWritesDone();
  const session = currentSession();
  if (!session || Object.keys(session.scenes).length === 0 || !prefsStore.getState().askPlanOnClose) return "close";
  return new Promise((resolve) => {
    questionStore.setState({
      question: {
        session,
        answer: (a) => {
          questionStore.setState({ question: null });
          resolve(a);
        },
      },
    });
  });
}

export const NEXT_TIME_PLACEHOLDER = "Np. „dokończyć rozmowę w karczmie; sprawdzić, czy Miron wie o mapie”";

function NextTimeQuestion({ question }: { question: Question }) {
  const [text, setText] = useState(question.session.nextPlan);
  const [dontAsk, setDontAsk] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const leave = async (withNote: boolean) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      // The note as it stands, erased included: an emptied note is the author's answer too.
      if (withNote) await setNextPlan(question.session.id, text.trim());
      if (dontAsk) setPrefs({ askPlanOnClose: false });
      question.answer("close");
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };

  return (
    <Dialog
      title="Co dalej następnym razem?"
      narrow
      closeOnOutside={false}
      className="next-time-dialog"
      onClose={() => question.answer("back")}
      foot={
        <>
          <button type="button" onClick={() => question.answer("back")}>
            Wróć do pisania
          </button>
          <button type="button" disabled={busy} onClick={() => void leave(false)}>
            Zamknij bez notatki
          </button>
          <button type="button" className="primary" disabled={busy} onClick={() => void leave(true)}>
            Zapisz i zamknij
          </button>
        </>
      }
    >
      <p className="dialog-text">Krótka notatka dla siebie — zobaczysz ją po powrocie w podsumowaniu „Witaj z powrotem”.</p>
      <textarea
        className="next-time-note"
        rows={3}
        value={text}
        placeholder={NEXT_TIME_PLACEHOLDER}
        aria-label="Notatka na następny raz"
        autoFocus
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && e.ctrlKey) {
            e.preventDefault();
            void leave(true);
          }
        }}
      />
      <label className="check-line">
        <input type="checkbox" checked={dontAsk} onChange={(e) => setDontAsk(e.target.checked)} />
        Nie pytaj przy zamykaniu (notatkę wpiszesz w „Ostatnie sesje” w menu)
      </label>
      {error && (
        <p className="dialog-error" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  );
}

/** Where the question's dialog appears, beside the window's content. */
export function NextTimeQuestionHost() {
  const question = useStore(questionStore, (s) => s.question);
  return question ? <NextTimeQuestion key={question.session.id} question={question} /> : null;
}

/** Opens the welcome-back summary when `greetOnOpen` is on and the break was long enough. */
export async function greetIfDue(): Promise<void> {
  if (!prefsStore.getState().greetOnOpen || !getState().project) return;
  try {
    const [newest] = await recentSessions(1);
    if (isLongBreak(newest, now())) setState({ recapOpen: true });
  } catch {
    // A greeting that cannot read the sessions is simply not shown.
  }
}
