// The read-aloud end of the writing tools bar: the Polish voices, the rate
// and the button that reads the selection or from the caret on. Speech stops
// when the bar goes (another scene or chapter chosen).
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { getState } from "../data/app_state";
import { prefsStore, setPrefs } from "../data/prefs";
import { readAloud } from "./read_aloud";
import { chooseVoice, readVoices, speak, stopSpeech, subscribeVoices, voiceLabel, type VoiceList } from "./read_aloud_speech";

const RATES: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0.8, label: "wolno" },
  { value: 1, label: "normalnie" },
  { value: 1.25, label: "szybciej" },
];

export const NO_ENGINE = "brak syntezatora mowy w systemie";
export const NO_ENGINE_HINT = "W Linuksie: zainstaluj pakiety speech-dispatcher i speech-dispatcher-espeak-ng";
export const NO_POLISH = "brak polskiego głosu w systemie";
export const NO_POLISH_HINT = "W Linuksie: zainstaluj pakiet speech-dispatcher-espeak-ng";

export function ReadAloudControls({ docKeys }: { docKeys: readonly string[] }) {
  const { ttsVoice, ttsRate } = useStore(prefsStore);
  const [list, setList] = useState<VoiceList>({ kind: "waiting" });
  const [speaking, setSpeaking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  // The reading in progress: its stop flag, shared with the loop.
  const reading = useRef<{ stopped: boolean } | null>(null);
  const keys = useRef(docKeys);
  keys.current = docKeys;

  useEffect(() => {
    let live = true;
    const refresh = () => {
      readVoices().then((next) => {
        if (live) setList(next);
      });
    };
    refresh();
    const unsubscribe = subscribeVoices(refresh);
    return () => {
      live = false;
      unsubscribe();
    };
  }, []);

  const stop = () => {
    if (!reading.current) return;
    reading.current.stopped = true;
    reading.current = null;
    setSpeaking(false);
    stopSpeech();
  };

  // Leaving the bar ends its reading.
  useEffect(() => () => {
    if (!reading.current) return;
    reading.current.stopped = true;
    reading.current = null;
    stopSpeech();
  }, []);

  if (list.kind === "waiting") return null;
  if (list.kind !== "ready") {
    const [text, hint] = list.kind === "noEngine" ? [NO_ENGINE, NO_ENGINE_HINT] : [NO_POLISH, NO_POLISH_HINT];
    return (
      <span className="read-aloud read-aloud-missing" title={hint}>
        {text}
      </span>
    );
  }

  const voice = chooseVoice(list.voices, ttsVoice);
  const start = () => {
    if (!voice) return;
    const run = { stopped: false };
    reading.current = run;
    setSpeaking(true);
    setFailure(null);
    readAloud(keys.current, {
      speak: (text) => speak(voice, text, prefsStore.getState().ttsRate),
      stopped: () => run.stopped,
      cards: () => getState().entities,
    })
      .catch((error: unknown) => {
        if (run.stopped) return;
        setFailure(error instanceof Error ? error.message : String(error));
        stopSpeech();
      })
      .finally(() => {
        // A reading that simply ran out sends no stop: the engine could take
        // it for the next reading's first words.
        if (reading.current !== run) return;
        reading.current = null;
        setSpeaking(false);
      });
  };

  return (
    <span className={speaking ? "read-aloud speaking" : "read-aloud"}>
      {failure && (
        <span className="read-aloud-failure" role="alert">
          {failure}
        </span>
      )}
      {list.voices.length >= 2 && (
        <select title="Głos" aria-label="Głos" value={voice?.name} onChange={(e) => setPrefs({ ttsVoice: e.target.value })}>
          {list.voices.map((v) => (
            <option key={`${v.source}:${v.name}`} value={v.name}>
              {voiceLabel(v.name)}
            </option>
          ))}
        </select>
      )}
      <select
        title="Tempo"
        aria-label="Tempo"
        value={String(RATES.some((r) => r.value === ttsRate) ? ttsRate : 1)}
        onChange={(e) => setPrefs({ ttsRate: Number(e.target.value) })}
      >
        {RATES.map((r) => (
          <option key={r.value} value={String(r.value)}>
            {r.label}
          </option>
        ))}
      </select>
      {speaking ? (
        <button type="button" className="read-aloud-button on" onClick={stop}>
          ⏹ Zatrzymaj
        </button>
      ) : (
        <button type="button" className="read-aloud-button" title="Czyta zaznaczenie albo od kursora" onClick={start}>
          🔊 Czytaj na głos
        </button>
      )}
    </span>
  );
}
