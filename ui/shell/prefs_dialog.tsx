// "Wygląd i pisanie": theme, interface size and the novel's text settings.
// Every change applies at once.
import type { ReactNode } from "react";
import { useStore } from "zustand";
import { fontStack, prefsStore, setPrefs, type EditorFont, type Theme } from "../data/prefs";
import { Dialog } from "../widgets/dialog";

const THEMES: ReadonlyArray<[Theme, string]> = [
  ["light", "Jasny"],
  ["dark", "Ciemny"],
  ["system", "Jak w systemie"],
];

export const FONTS: ReadonlyArray<[EditorFont, string]> = [
  ["garamond", "EB Garamond (klasyczny, książkowy)"],
  ["georgia", "Georgia (szeryfowy, wyraźny)"],
  ["sans", "Segoe UI (bezszeryfowy)"],
];

const SAMPLE = [
  "Deszcz zaczął padać tuż przed świtem. Marta stała przy oknie i patrzyła, jak krople spływają po szybie, zostawiając na niej krzywe, srebrne ślady.",
  "— Wrócisz jeszcze? — zapytała, nie odwracając głowy. Nikt nie odpowiedział; w kuchni tykał tylko stary zegar, który od lat spieszył się o pięć minut.",
];

/** A slider's value kept free of binary fractions (0.1 + 0.05 …). */
export function sliderValue(value: string, decimals: number): number {
  const f = 10 ** decimals;
  return Math.round(Number(value) * f) / f;
}

function Field({ label, children, hint }: { label: ReactNode; children: ReactNode; hint?: string }) {
  return (
    <div className="pref-field">
      <div className="pref-label">{label}</div>
      {children}
      {hint && <p className="pref-hint">{hint}</p>}
    </div>
  );
}

function Choice<T extends string | boolean>({ options, value, onChange }: { options: ReadonlyArray<[T, string]>; value: T; onChange: (v: T) => void }) {
  return (
    <div className="segmented" role="radiogroup">
      {options.map(([v, label]) => (
        <button key={String(v)} type="button" role="radio" aria-checked={value === v} className={value === v ? "on" : ""} onClick={() => onChange(v)}>
          {label}
        </button>
      ))}
    </div>
  );
}

export function PrefsDialog({ onClose }: { onClose: () => void }) {
  const p = useStore(prefsStore);
  return (
    <Dialog
      title="Wygląd i pisanie"
      onClose={onClose}
      className="prefs-dialog"
      foot={
        <>
          <span className="foot-hint">Zmiany działają od razu. Pozostałe skróty znajdziesz w Pomocy (F1).</span>
          <button type="button" className="primary" onClick={onClose}>
            Gotowe
          </button>
        </>
      }
    >
      <div className="prefs-columns">
        <div className="prefs-controls">
          <Field label="Motyw">
            <Choice options={THEMES} value={p.theme} onChange={(theme) => setPrefs({ theme })} />
          </Field>
          <Field
            label={`Wielkość interfejsu (menu, panele, przyciski): ${Math.round(p.uiScale * 100)}%`}
            hint="Skróty: Ctrl + = powiększa, Ctrl + − zmniejsza, Ctrl + 0 przywraca 100%. Tekst powieści ma osobne ustawienie poniżej."
          >
            <input
              type="range"
              min={0.8}
              max={1.6}
              step={0.05}
              value={p.uiScale}
              aria-label="Wielkość interfejsu"
              onChange={(e) => setPrefs({ uiScale: sliderValue(e.target.value, 2) })}
            />
          </Field>
          <Field label="Krój tekstu powieści">
            <select value={p.editorFont} aria-label="Krój tekstu powieści" onChange={(e) => setPrefs({ editorFont: e.target.value as EditorFont })}>
              {FONTS.map(([id, label]) => (
                <option key={id} value={id}>
                  {label}
                </option>
              ))}
            </select>
          </Field>
          <Field label={`Wielkość tekstu: ${p.editorFontSize} px`}>
            <input
              type="range"
              min={15}
              max={28}
              step={1}
              value={p.editorFontSize}
              aria-label="Wielkość tekstu"
              onChange={(e) => setPrefs({ editorFontSize: sliderValue(e.target.value, 0) })}
            />
          </Field>
          <Field label={`Szerokość kolumny tekstu: ${p.editorWidth} px`}>
            <input
              type="range"
              min={480}
              max={1100}
              step={20}
              value={p.editorWidth}
              aria-label="Szerokość kolumny tekstu"
              onChange={(e) => setPrefs({ editorWidth: sliderValue(e.target.value, 0) })}
            />
          </Field>
          <Field label={`Odstęp między wierszami: ${p.lineHeight.toFixed(2)}`}>
            <input
              type="range"
              min={1.3}
              max={2.2}
              step={0.05}
              value={p.lineHeight}
              aria-label="Odstęp między wierszami"
              onChange={(e) => setPrefs({ lineHeight: sliderValue(e.target.value, 2) })}
            />
          </Field>
          <Field label="Akapity">
            <Choice
              options={[
                [true, "Wcięcie (książkowo)"],
                [false, "Odstęp (jak w Wordzie)"],
              ]}
              value={p.indent}
              onChange={(indent) => setPrefs({ indent })}
            />
          </Field>
        </div>
        <div
          className={`prefs-preview${p.indent ? " indent" : " gap"}`}
          aria-label="Podgląd tekstu"
          style={{ fontFamily: fontStack(p.editorFont), lineHeight: p.lineHeight }}
        >
          {SAMPLE.map((text) => (
            <p key={text}>{text}</p>
          ))}
        </div>
      </div>
    </Dialog>
  );
}
