// "✦ Przypomnienie AI": the section of the welcome-back summary that shows the
// stored recap of the last session and asks for a new one.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { aiSettingsStore } from "../data/ai_settings";
import { AiErrorBox } from "./error_box";
import { sessionRecap, type RecapData } from "./session_recap";
import { frameText } from "./stream_text";
import "./panel.css";

export function RecapSection({ data }: { data: RecapData }) {
  const enabled = useStore(aiSettingsStore, (s) => s.enabled);
  const [stored, setStored] = useState(data.session?.aiRecap ?? "");
  const [streamed, setStreamed] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const stream = useRef(frameText(setStreamed));
  useEffect(() => () => stream.current.cancel(), []);

  if (!enabled) return null;
  const nothingTouched = data.touched.length === 0;

  const ask = async () => {
    setRunning(true);
    setError(null);
    setStreamed("");
    try {
      const { text } = await sessionRecap(data, (whole) => stream.current.push(whole));
      setStored(text);
    } catch (failure) {
      setError(failure);
    } finally {
      stream.current.cancel();
      setStreamed(null);
      setRunning(false);
    }
  };

  const shown = streamed ?? stored;
  return (
    <section className="recap-ai">
      <div className="ai-section-label">✦ Przypomnienie AI</div>
      {shown !== "" ? (
        <div className="ai-report">{shown}</div>
      ) : running ? (
        <div className="ai-report">…</div>
      ) : (
        <p className="ai-hint">
          AI streści, co działo się w ostatnio pisanych scenach i gdzie skończyłeś. Dostaje tylko te sceny, Twoją notatkę i plan — nie całą powieść.
        </p>
      )}
      <AiErrorBox error={error} />
      <div className="ai-actions">
        <button type="button" disabled={running || nothingTouched} onClick={() => void ask()}>
          {running ? "Piszę…" : stored !== "" ? "Przypomnij ponownie" : "Przypomnij mi, co się działo"}
        </button>
        {nothingTouched && <span className="ai-hint">w ostatniej sesji nie zmieniano tekstu</span>}
      </div>
    </section>
  );
}
