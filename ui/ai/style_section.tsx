// The style library's part of "Ustawienia AI": export and import, the default
// redaction level, the descriptions (the active one editable on every
// keystroke), the style analysis and the marked passages.
import { useState } from "react";
import { useStore } from "zustand";
import { aiSettingsStore, updateAiSettings, type Intervention, type StyleExample } from "../data/ai_settings";
import { errorText } from "../data/errors";
import { chooseFileText, chooseFiles } from "../exchange/choose_file";
import { confirmDialog } from "../host/dialogs";
import { host } from "../host/api";
import { platform } from "../host/platform";
import {
  ANALYSING,
  ANALYSIS_DONE,
  analyseStyle,
  analysisFailureText,
  PASTED_SAMPLE_NAME,
  SAMPLE_FILE_ACCEPT,
  sampleLongEnough,
  sampleOfFiles,
  sampleText,
  type SampleReader,
} from "./style_analysis";
import {
  addStyleProfile,
  importLibraryText,
  libraryText,
  removeStyleExample,
  removeStyleProfile,
  setActiveStyle,
  STYLE_LIBRARY_FILE_NAME,
  updateStyleProfile,
} from "./style_library";
import { StyleSyncNotice } from "./style_sync_notice";
import "./style_section.css";

export const LIBRARY_HINT =
  "Dotyczy wszystkich powieści i nie jest częścią fabuły — postacie i wydarzenia z próbek nie trafiają do książki. AI używa aktywnego opisu i ostatnich wzorców przy redakcji, Współautorze i Prowokatorze.";
export const NO_EXAMPLES_HINT = "Zaznacz fragment w tekście i w panelu AI kliknij „👍 Tak chcę pisać” albo „👎 Tego unikać”.";
export const NEW_PROFILE_NAME = "Nowy opis stylu";

export const INTERVENTIONS: ReadonlyArray<{ id: Intervention; label: string }> = [
  { id: "bledy", label: "Tylko błędy językowe" },
  { id: "delikatna", label: "Delikatna redakcja" },
  { id: "swobodna", label: "Swobodne propozycje" },
];

async function showError(error: unknown): Promise<void> {
  await platform().message(errorText(error), { title: "Biblioteka stylu", kind: "error", buttons: { ok: "OK" } });
}

async function exportLibrary(): Promise<void> {
  try {
    const path = await platform().saveDialog({ defaultPath: STYLE_LIBRARY_FILE_NAME, filters: [{ name: "Biblioteka stylu", extensions: ["json"] }] });
    if (!path) return;
    await host.writeTextFile(path, libraryText());
  } catch (error) {
    await showError(error);
  }
}

async function importLibrary(): Promise<void> {
  try {
    const text = await chooseFileText(".json,application/json");
    if (text === null) return;
    importLibraryText(text);
  } catch (error) {
    await showError(error);
  }
}

function ActiveProfile({ id, name, text }: { id: string; name: string; text: string }) {
  const remove = async () => {
    if (await confirmDialog(`Usunąć opis stylu „${name}”?`, "Usunąć?")) removeStyleProfile(id);
  };
  return (
    <div className="style-profile">
      <div className="style-profile-head">
        <input type="text" aria-label="Nazwa opisu stylu" value={name} onChange={(e) => updateStyleProfile(id, { name: e.target.value })} />
        <button type="button" onClick={() => void remove()}>
          Usuń
        </button>
      </div>
      <textarea
        aria-label="Opis stylu"
        rows={6}
        value={text}
        placeholder="Np. krótkie zdania, oszczędne opisy, ironiczny narrator, dialogi bez didaskaliów…"
        onChange={(e) => updateStyleProfile(id, { text: e.target.value })}
      />
    </div>
  );
}

function StyleAnalysis({ read }: { read: SampleReader }) {
  const [sample, setSample] = useState("");
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState<{ text: string; bad?: boolean } | null>(null);

  const run = async (take: () => Promise<{ sample: string; name: string } | null>, pasted: boolean) => {
    setRunning(true);
    try {
      const source = await take();
      if (source === null) return;
      setStatus({ text: ANALYSING });
      await analyseStyle(source.sample, source.name);
      setStatus({ text: ANALYSIS_DONE });
      if (pasted) setSample("");
    } catch (error) {
      setStatus({ text: analysisFailureText(error), bad: true });
    } finally {
      setRunning(false);
    }
  };
  const fromFiles = () =>
    run(async () => {
      const files = await chooseFiles(SAMPLE_FILE_ACCEPT);
      return files.length === 0 ? null : sampleOfFiles(files, read);
    }, false);
  const fromSample = () => run(() => Promise.resolve({ sample, name: PASTED_SAMPLE_NAME }), true);

  return (
    <details className="style-analysis">
      <summary>Utwórz opis stylu z moich tekstów</summary>
      <button type="button" disabled={running} onClick={() => void fromFiles()}>
        Wybierz pliki (DOCX, TXT, MD)…
      </button>
      <p className="style-or">albo wklej próbkę:</p>
      <textarea
        aria-label="Próbka prozy"
        rows={5}
        value={sample}
        placeholder="Wklej 1–3 strony swojej prozy (najlepiej z innego tekstu niż ta powieść)."
        onChange={(e) => setSample(e.target.value)}
      />
      <button type="button" disabled={running || !sampleLongEnough(sample)} onClick={() => void fromSample()}>
        Analizuj próbkę
      </button>
      {status && (
        <p className={`style-status${status.bad ? " bad" : ""}`} role="status">
          {status.text}
        </p>
      )}
    </details>
  );
}

function ExampleList({ examples }: { examples: StyleExample[] }) {
  return (
    <section className="style-examples">
      <div className="pref-label">{`Wzorce (${examples.length})`}</div>
      {examples.length === 0 ? (
        <p className="pref-hint">{NO_EXAMPLES_HINT}</p>
      ) : (
        <ul>
          {[...examples].reverse().map((example) => (
            <li key={example.id} className="style-example">
              <span className="style-example-kind">{example.kind === "tak" ? "👍" : "👎"}</span>
              <span className="style-example-text">{example.text}</span>
              <button type="button" className="style-example-remove" title="Usuń wzorzec" aria-label="Usuń wzorzec" onClick={() => removeStyleExample(example.id)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function StyleSection({ read = sampleText }: { read?: SampleReader }) {
  const profiles = useStore(aiSettingsStore, (s) => s.styleProfiles);
  const activeStyle = useStore(aiSettingsStore, (s) => s.activeStyle);
  const examples = useStore(aiSettingsStore, (s) => s.styleExamples);
  const intervention = useStore(aiSettingsStore, (s) => s.intervention);
  const active = profiles.find((p) => p.id === activeStyle) ?? null;

  return (
    <section className="ai-settings-item style-section">
      <div className="style-library-files">
        <button type="button" onClick={() => void exportLibrary()}>
          Eksportuj bibliotekę…
        </button>
        <button type="button" onClick={() => void importLibrary()}>
          Importuj bibliotekę…
        </button>
      </div>
      <div className="pref-label">Biblioteka stylu</div>
      <p className="pref-hint style-library-hint">{LIBRARY_HINT}</p>
      <StyleSyncNotice className="style-sync-failure" />

      <label className="style-field">
        <span>Domyślny poziom redakcji</span>
        <select value={intervention} onChange={(e) => updateAiSettings({ intervention: e.target.value as Intervention })}>
          {INTERVENTIONS.map((level) => (
            <option key={level.id} value={level.id}>
              {level.label}
            </option>
          ))}
        </select>
      </label>

      <div className="style-field">
        <label htmlFor="style-active">Aktywny opis stylu</label>
        <div className="style-active-row">
          <select id="style-active" value={active?.id ?? ""} onChange={(e) => setActiveStyle(e.target.value === "" ? null : e.target.value)}>
            <option value="">— bez opisu —</option>
            {profiles.map((profile) => (
              <option key={profile.id} value={profile.id}>
                {profile.name}
              </option>
            ))}
          </select>
          <button type="button" onClick={() => addStyleProfile(NEW_PROFILE_NAME, "")}>
            + Nowy
          </button>
        </div>
      </div>

      {active && <ActiveProfile key={active.id} id={active.id} name={active.name} text={active.text} />}

      <StyleAnalysis read={read} />

      <ExampleList examples={examples} />
    </section>
  );
}
