// The thin row above a scene or a chapter: the toggles of the prose checks
// and, at its right end, reading aloud. Dimmed until the pointer comes near
// or a check is on; hidden in focus mode.
import { useStore } from "zustand";
import { prefsStore, setPrefs, type Prefs } from "../data/prefs";
import { liveEditors } from "./editor_registry";
import { refreshChecks } from "./prose_checks";
import { ReadAloudControls } from "./read_aloud_controls";

type CheckPref = "checkRepeats" | "checkLong";

const TOGGLES: ReadonlyArray<{ pref: CheckPref; label: string; title: string }> = [
  { pref: "checkRepeats", label: "powtórzenia", title: "Te same słowa blisko siebie (bez AI)" },
  { pref: "checkLong", label: "długie zdania", title: "Zdania dłuższe niż 35 słów" },
];

/** Flips one check for every open editor, whichever view it belongs to. */
export function toggleCheck(pref: CheckPref): void {
  setPrefs({ [pref]: !prefsStore.getState()[pref] } as Partial<Prefs>);
  refreshChecks(liveEditors().map(([, editor]) => editor));
}

export function WritingToolsBar({ docKeys }: { docKeys: readonly string[] }) {
  const prefs = useStore(prefsStore);
  if (prefs.focus) return null;
  const anyOn = prefs.checkRepeats || prefs.checkLong;
  return (
    <div className={anyOn ? "writing-tools on" : "writing-tools"} role="toolbar" aria-label="Narzędzia pisania">
      <span className="writing-tools-label">Podświetl:</span>
      {TOGGLES.map(({ pref, label, title }) => (
        <button
          key={pref}
          type="button"
          className={prefs[pref] ? "check-toggle on" : "check-toggle"}
          title={title}
          aria-pressed={prefs[pref]}
          onClick={() => toggleCheck(pref)}
        >
          {label}
        </button>
      ))}
      <span className="writing-tools-gap" />
      <ReadAloudControls docKeys={docKeys} />
    </div>
  );
}
