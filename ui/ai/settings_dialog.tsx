// "Ustawienia AI": the master switch, the API key, the monthly limit and
// spending, the model of every task and the service address. Everything but
// the key and the limit is stored the moment it changes. The dialog never
// holds the stored key: it only asks whether one exists.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { aiSettings, aiSettingsStore, monthKey, updateAiSettings } from "../data/ai_settings";
import { deleteApiKey, hasApiKey, saveApiKey } from "./api_key";
import { errorText } from "../data/errors";
import { connectionTestText, testConnection } from "./connection_test";
import { costText, MODELS, TASKS } from "./costs";
import { StyleSection } from "./style_section";
import { Dialog } from "../widgets/dialog";
import "./panel.css";

export const OFFICIAL_BASE_URL = "https://api.anthropic.com";
const CONSOLE_URL = "https://console.anthropic.com/";

const KEY_SAVED = "Klucz zapisany w systemowej bazie kluczy (Secret Service).";
const KEY_REMOVED = "Klucz usunięty.";
const TESTING = "Sprawdzam połączenie…";

/** "Claude Opus 5.5 — najlepsza jakość ($4/$20 za mln tokenów)": prices in their shortest decimal form. */
export function modelOptionText(model: { label: string; hint: string; input: number; output: number }): string {
  return `${model.label} — ${model.hint} ($${String(model.input)}/$${String(model.output)} za mln tokenów)`;
}

/** The limit as typed: a number, 0 when it is not one, never below 0. */
export function limitFromInput(text: string): number {
  const value = text.trim() === "" ? NaN : Number(text.replace(",", "."));
  return Number.isFinite(value) && value > 0 ? value : 0;
}

/** This month's spending and up to five earlier months, newest first. */
export function spendingHint(spent: Record<string, number>, now = Date.now()): string {
  const current = monthKey(now);
  const amount = (month: string) => costText(Number.isFinite(spent[month]) ? spent[month]! : 0);
  let text = `W tym miesiącu: ${amount(current)}.`;
  const earlier = Object.keys(spent)
    .filter((month) => month < current)
    .sort()
    .reverse()
    .slice(0, 5);
  if (earlier.length > 0) text += ` Wcześniej: ${earlier.map((month) => `${month}: ${amount(month)}`).join(", ")}.`;
  return (
    text +
    " Przed każdą operacją potwierdzasz szacowany koszt. Trwające zadania rezerwują część budżetu. To lokalny limit szacunkowy; rozliczenie dostawcy może się różnić."
  );
}

type KeyNote = { text: string; bad?: boolean } | null;

function KeySection() {
  const [keyExists, setKeyExists] = useState(false);
  const [typed, setTyped] = useState("");
  const [note, setNote] = useState<KeyNote>(null);
  const [testing, setTesting] = useState(false);
  // A save or removal made before the first look answers knows better than it.
  const settled = useRef(false);

  useEffect(() => {
    let live = true;
    void hasApiKey().then((exists) => live && !settled.current && setKeyExists(exists));
    return () => {
      live = false;
    };
  }, []);

  const save = async () => {
    if (typed.trim() === "") return;
    try {
      await saveApiKey(typed);
      settled.current = true;
      setTyped("");
      setKeyExists(true);
      setNote({ text: KEY_SAVED });
    } catch (error) {
      setNote({ text: errorText(error), bad: true });
    }
  };
  const remove = async () => {
    try {
      await deleteApiKey();
      settled.current = true;
      setKeyExists(false);
      setNote({ text: KEY_REMOVED });
    } catch (error) {
      setNote({ text: errorText(error), bad: true });
    }
  };
  const test = async () => {
    setTesting(true);
    setNote({ text: TESTING });
    let outcome: string;
    try {
      outcome = connectionTestText(await testConnection());
    } catch (error) {
      outcome = connectionTestText(error);
    }
    setTesting(false);
    setNote({ text: outcome, bad: !outcome.startsWith("Działa") });
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      void save();
    }
  };

  return (
    <section className="ai-settings-item">
      <label className="pref-label" htmlFor="ai-key-input">
        Klucz API Claude (Anthropic)
      </label>
      <div className="ai-key-row">
        <input
          id="ai-key-input"
          type="password"
          autoComplete="off"
          spellCheck={false}
          value={typed}
          placeholder={keyExists ? "•••••••• zapisany — wpisz nowy, żeby zmienić" : "sk-ant-…"}
          onChange={(e) => setTyped(e.target.value)}
          onKeyDown={onKey}
        />
        <button type="button" className="primary" disabled={typed.trim() === ""} onClick={() => void save()}>
          Zapisz
        </button>
        {keyExists && (
          <>
            <button type="button" disabled={testing} onClick={() => void test()}>
              Sprawdź
            </button>
            <button type="button" onClick={() => void remove()}>
              Usuń
            </button>
          </>
        )}
      </div>
      {note && (
        <p className={`ai-key-note${note.bad ? " bad" : ""}`} role="status">
          {note.text}
        </p>
      )}
    </section>
  );
}

function LimitInput({ limit }: { limit: number }) {
  const [text, setText] = useState(String(limit));
  useEffect(() => setText(String(limit)), [limit]);
  return (
    <div className="ai-settings-row">
      <label htmlFor="ai-limit-input">Miesięczny limit (USD, 0 = bez limitu)</label>
      <input
        id="ai-limit-input"
        type="number"
        min={0}
        step={1}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => {
          const value = limitFromInput(text);
          updateAiSettings({ monthlyLimit: value });
          setText(String(value));
        }}
      />
    </div>
  );
}

function AdvancedSection({ baseURL }: { baseURL: string }) {
  const [open, setOpen] = useState(baseURL !== "");
  const [text, setText] = useState(baseURL);
  return (
    <details className="ai-settings-item ai-advanced" open={open} onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>Zaawansowane</summary>
      <label className="ai-settings-row">
        <span>Adres serwera API (puste = oficjalny Anthropic)</span>
        <input
          type="text"
          spellCheck={false}
          value={text}
          placeholder={OFFICIAL_BASE_URL}
          onChange={(e) => {
            setText(e.target.value);
            updateAiSettings({ baseURL: e.target.value.trim() });
          }}
        />
      </label>
    </details>
  );
}

export function AiSettingsDialog({ onClose }: { onClose: () => void }) {
  const settings = useStore(aiSettingsStore);
  return (
    <Dialog
      title="Ustawienia AI"
      onClose={onClose}
      className="ai-settings-dialog"
      foot={
        <button type="button" className="primary" onClick={onClose}>
          Gotowe
        </button>
      }
    >
      <label className="ai-settings-item ai-switch">
        <input type="checkbox" checked={settings.enabled} onChange={(e) => updateAiSettings({ enabled: e.target.checked })} />
        Pokazuj funkcje AI (wyłącz, żeby pisać bez żadnych podpowiedzi)
      </label>

      <KeySection />

      <p className="pref-hint ai-settings-hint">
        Klucz utworzysz w konsoli Anthropic ({CONSOLE_URL}), w sekcji „API Keys”. To osobne rozliczenie od abonamentu Claude Pro — płacisz za
        użycie. Klucz jest przechowywany w systemowej bazie kluczy (Secret Service), nie w pliku powieści.
      </p>

      <section className="ai-settings-item">
        <div className="pref-label">Wydatki i limity</div>
        <LimitInput limit={settings.monthlyLimit} />
      </section>

      <p className="pref-hint ai-settings-hint">{spendingHint(settings.spent)}</p>

      <section className="ai-settings-item">
        <div className="pref-label">Model do każdego zadania</div>
        <div className="ai-models">
          {TASKS.map((task) => (
            <label key={task.id} className="ai-model-row">
              <span>{task.label}</span>
              <select value={settings.models[task.id]} onChange={(e) => updateAiSettings({ models: { ...aiSettings().models, [task.id]: e.target.value } })}>
                {MODELS.map((model) => (
                  <option key={model.id} value={model.id}>
                    {modelOptionText(model)}
                  </option>
                ))}
              </select>
            </label>
          ))}
        </div>
      </section>

      <p className="pref-hint ai-settings-hint">Domyślnie wszędzie Claude Opus 5.5. Typowy komentarz do sceny na 2000 słów to kilka centów.</p>

      <StyleSection />

      <AdvancedSection baseURL={settings.baseURL} />
    </Dialog>
  );
}
