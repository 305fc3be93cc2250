// "Rozmowa o scenie": the scene's conversation in the AI panel. The question
// shows at once; the answer streams in below it and the thread is read back
// from the project once the pair is stored. A failed question goes back into
// the text area.
import { useEffect, useRef, type KeyboardEvent } from "react";
import type { AiMode } from "../data/ai_settings";
import { AiErrorBox } from "./error_box";
import { patchWork, useSceneWork, workOf } from "./panel_work";
import { askAboutScene, clearChat, effectiveScope, loadChat, type ChatScope, type PanelSelection } from "./scene_chat";
import { Paragraphs } from "./paragraphs";
import { frameText } from "./stream_text";
import type { ThreadMessage } from "./threads";

const READER_HINT = "Zapytaj np. „Czy dialog brzmi naturalnie?”, „Co tu jest niejasne?”, „Czy motywacja Miry jest wiarygodna?”";
const EDITOR_HINT = "Zapytaj np. „Jak skrócić drugi akapit?”, „Zaproponuj mocniejsze zakończenie sceny”.";

/** Words of a selection: its white-space-separated pieces. */
export function selectionWords(text: string): number {
  return text.split(/\s+/).filter((piece) => piece !== "").length;
}

/** The scene's stored conversation; empty when it cannot be read. */
async function storedChat(sceneId: string): Promise<ThreadMessage[]> {
  try {
    return await loadChat(sceneId);
  } catch {
    return [];
  }
}

/**
 * Each scene's count of changes to its shown conversation: a reading that
 * started before a later change (a clear, a stored answer) is stale and must
 * not bring back what that change replaced.
 */
const changes = new Map<string, number>();

function noteChange(sceneId: string): number {
  const next = (changes.get(sceneId) ?? 0) + 1;
  changes.set(sceneId, next);
  return next;
}

async function reload(sceneId: string): Promise<void> {
  const started = noteChange(sceneId);
  const messages = await storedChat(sceneId);
  if (changes.get(sceneId) === started) patchWork(sceneId, { messages });
}

async function clearShownChat(sceneId: string): Promise<void> {
  noteChange(sceneId);
  try {
    await clearChat(sceneId);
    noteChange(sceneId);
    patchWork(sceneId, { messages: [] });
  } catch (error) {
    patchWork(sceneId, { chatError: error });
  }
}

/** Sends the scene's typed question; nothing happens while it is blank or an answer is coming. */
export async function sendQuestion(sceneId: string, selection: PanelSelection | null): Promise<void> {
  const work = workOf(sceneId);
  const text = work.draft;
  const question = text.trim();
  if (question === "" || work.asking !== null) return;
  patchWork(sceneId, { asking: question, streamed: "", draft: "", chatError: null });
  const stream = frameText((whole) => patchWork(sceneId, { streamed: whole }));
  try {
    await askAboutScene({ sceneId, question, scope: work.scope, selection, onText: stream.push });
    stream.cancel();
    // The stored pair replaces the shown question and answer in one step.
    noteChange(sceneId);
    patchWork(sceneId, { messages: await storedChat(sceneId), asking: null, streamed: null });
  } catch (error) {
    stream.cancel();
    const typed = workOf(sceneId).draft;
    patchWork(sceneId, { asking: null, streamed: null, chatError: error, draft: typed === "" ? text : text + "\n" + typed });
  }
}

const SCOPES: ReadonlyArray<[ChatScope, string]> = [
  ["zaznaczenie", "zaznaczenie"],
  ["scena", "całą scenę"],
  ["plan", "tylko plan sceny"],
];

export function ChatView({ sceneId, mode, selection }: { sceneId: string; mode: AiMode; selection: PanelSelection | null }) {
  const work = useSceneWork(sceneId);
  const input = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    void reload(sceneId);
  }, [sceneId]);
  // The panel scrolls as a whole: a question just sent, and an answer just
  // stored, keep the newest messages and the text area in sight (opening the
  // tab leaves the role and the actions on top in view).
  const sent = work.asking !== null;
  const firstRun = useRef(true);
  useEffect(() => {
    if (firstRun.current) firstRun.current = false;
    else input.current?.scrollIntoView?.({ block: "nearest" });
  }, [sent]);

  const shownScope = effectiveScope(work.scope, selection);
  const idle = work.asking === null;
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void sendQuestion(sceneId, selection);
    }
  };

  return (
    <section className="ai-chat">
      <div className="ai-chat-head">
        <span className="ai-section-label">Rozmowa o scenie</span>
        {work.messages.length > 0 && (
          <button
            type="button"
            className="link-button"
            title="Wyczyść rozmowę"
            onClick={() => void clearShownChat(sceneId)}
          >
            wyczyść
          </button>
        )}
      </div>
      <div className="ai-chat-messages">
        {work.messages.map((m, i) => (
          <div key={i} className={`ai-msg ai-msg-${m.role === "assistant" ? "assistant" : "user"}`}>
            {m.content}
          </div>
        ))}
        {work.asking !== null && <div className="ai-msg ai-msg-user">{work.asking}</div>}
        {work.streamed !== null && (
          <div className="ai-msg ai-msg-assistant ai-msg-streaming">{work.streamed === "" ? "…" : <Paragraphs text={work.streamed} />}</div>
        )}
      </div>
      <AiErrorBox error={work.chatError} />
      {work.messages.length === 0 && idle && <p className="ai-hint">{mode === "kalamo" ? READER_HINT : EDITOR_HINT}</p>}
      <div className="ai-scope" role="radiogroup" aria-label="AI widzi">
        <span>AI widzi: </span>
        {SCOPES.map(([id, label]) => (
          <label key={id} className={`ai-scope-choice${id === "zaznaczenie" && !selection ? " disabled" : ""}`}>
            <input
              type="radio"
              name={`ai-scope-${sceneId}`}
              checked={shownScope === id}
              disabled={id === "zaznaczenie" && !selection}
              onChange={() => patchWork(sceneId, { scope: id })}
            />
            {label}
            {id === "zaznaczenie" && selection ? ` (${selectionWords(selection.text)} sł.)` : ""}
          </label>
        ))}
        <span> + plan, postacie, miejsce</span>
      </div>
      <textarea
        ref={input}
        className="ai-question"
        rows={3}
        value={work.draft}
        placeholder="Twoje pytanie… (Enter wysyła, Shift+Enter — nowa linia)"
        aria-label="Twoje pytanie"
        onChange={(e) => patchWork(sceneId, { draft: e.target.value })}
        onKeyDown={onKey}
      />
    </section>
  );
}
