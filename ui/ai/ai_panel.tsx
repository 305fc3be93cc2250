// The "✦ AI" tab of the right panel: the role, the actions on the panel
// scene, the comment count, the conversation and the month's spending.
import { useStore } from "zustand";
import { aiSettingsStore, monthKey, updateAiSettings, type AiMode } from "../data/ai_settings";
import { appStore, openAiSettings, setRightTab } from "../data/app_state";
import { flushSave } from "../data/save_queue";
import { displayTitle } from "../data/tree_rules";
import { extractCanonFacts, extractionPanelText } from "./canon_extraction";
import { ChatView } from "./chat_view";
import { BUSY_FRAGMENT, BUSY_SCENE, commentScene, outcomeText } from "./comment_scene";
import { sceneEditor } from "./comments_store";
import { checkScene, consistencyPanelText } from "./consistency_check";
import { costText } from "./costs";
import { DraftsSection } from "./drafts_section";
import { AiErrorBox } from "./error_box";
import { addStyleExample } from "./style_library";
import { usePanelScene, usePanelSelection } from "./panel_scene";
import { RedactButton, RedactionDialogHost } from "./redaction_dialog";
import { patchWork, useSceneWork, workOf } from "./panel_work";
import type { PanelSelection } from "./scene_chat";
import "./panel.css";

export const ROLES: ReadonlyArray<{ id: AiMode; label: string; hint: string }> = [
  { id: "kalamo", label: "Czytelnik", hint: "AI czyta i komentuje, niczego nie zmienia" },
  { id: "redaktor", label: "Redaktor", hint: "AI proponuje poprawki do Twojego zatwierdzenia" },
  { id: "wspolautor", label: "Współautor", hint: "AI pisze fragmenty na Twoje polecenie — do szkiców, nie do tekstu" },
  { id: "prowokator", label: "Prowokator", hint: "AI pisze roboczą wersję sceny do skrytykowania i przepisania" },
];

const NEEDS_SELECTION = "Najpierw zaznacz fragment w tekście";
const BUSY_CONSISTENCY = "Sprawdzam spójność…";
const BUSY_FACTS = "Szukam faktów…";

/** Runs one panel action for a scene: its busy text meanwhile, then its result or its error. */
async function runAction(sceneId: string, busy: string, operation: () => Promise<string>): Promise<void> {
  if (workOf(sceneId).busy !== null) return;
  patchWork(sceneId, { busy, result: null, error: null });
  try {
    await flushSave(sceneId);
    const result = await operation();
    patchWork(sceneId, { busy: null, result });
  } catch (error) {
    patchWork(sceneId, { busy: null, error });
  }
}

function RoleButtons({ mode }: { mode: AiMode }) {
  return (
    <div className="ai-head">
      <div className="ai-roles" role="radiogroup" aria-label="Rola AI">
        {ROLES.map((role) => (
          <button
            key={role.id}
            type="button"
            role="radio"
            aria-checked={mode === role.id}
            className={`ai-role${mode === role.id ? " current" : ""}`}
            title={role.hint}
            onClick={() => updateAiSettings({ mode: role.id })}
          >
            {role.label}
          </button>
        ))}
      </div>
      <button type="button" className="icon-button ai-settings-button" title="Ustawienia AI" aria-label="Ustawienia AI" onClick={openAiSettings}>
        ⚙
      </button>
    </div>
  );
}

function Actions({ sceneId, mode, selection, busy }: { sceneId: string; mode: AiMode; selection: PanelSelection | null; busy: boolean }) {
  if (mode !== "kalamo" && mode !== "redaktor") return null;
  return (
    <div className="ai-actions">
      <button type="button" disabled={busy} onClick={() => void runAction(sceneId, BUSY_SCENE, async () => outcomeText(await commentScene(sceneId, null)))}>
        Skomentuj scenę
      </button>
      <button
        type="button"
        disabled={busy || !selection}
        title={selection ? undefined : NEEDS_SELECTION}
        onClick={() => selection && void runAction(sceneId, BUSY_FRAGMENT, async () => outcomeText(await commentScene(sceneId, selection)))}
      >
        Sprawdź zaznaczenie
      </button>
      <button
        type="button"
        disabled={busy}
        title="Porównaj scenę z kanonem i streszczeniami innych scen"
        onClick={() =>
          void runAction(sceneId, BUSY_CONSISTENCY, async () => {
            const { findings, cost } = await checkScene(sceneId, sceneEditor(sceneId));
            return consistencyPanelText(findings, cost);
          })
        }
      >
        Sprawdź spójność
      </button>
      <button
        type="button"
        disabled={busy}
        title="AI zaproponuje fakty do kanonu (zakładka Spójność)"
        onClick={() =>
          void runAction(sceneId, BUSY_FACTS, async () => {
            const { proposed, cost } = await extractCanonFacts(sceneId);
            return extractionPanelText(proposed, cost);
          })
        }
      >
        Fakty do kanonu
      </button>
      {mode === "redaktor" && <RedactButton sceneId={sceneId} selection={selection} />}
    </div>
  );
}

function StyleRow({ sceneId, selection }: { sceneId: string; selection: PanelSelection }) {
  const add = (kind: "tak" | "nie") => {
    addStyleExample(kind, selection.text);
    patchWork(sceneId, { result: kind === "tak" ? "Dodano wzorzec „tak chcę pisać”." : "Dodano wzorzec „tego unikać”.", error: null });
  };
  return (
    <div className="ai-style-row">
      <span>Zaznaczenie do biblioteki stylu:</span>
      <button type="button" title="Wzorzec, którego AI ma się trzymać" onClick={() => add("tak")}>
        👍 Tak chcę pisać
      </button>
      <button type="button" title="Wzorzec, którego AI ma unikać" onClick={() => add("nie")}>
        👎 Tego unikać
      </button>
    </div>
  );
}

function CommentCount({ sceneId }: { sceneId: string }) {
  const count = useStore(
    appStore,
    (s) => Object.values(s.comments).filter((c) => c.sceneId === sceneId && c.status === "open" && c.category !== "autor").length,
  );
  return (
    <p className="ai-comment-count">
      Komentarze AI do tej sceny: {count} —{" "}
      <button type="button" className="link-button" onClick={() => setRightTab("uwagi")}>
        pokaż w zakładce Uwagi
      </button>
    </p>
  );
}

function SceneWorkArea({ sceneId, mode }: { sceneId: string; mode: AiMode }) {
  const title = useStore(appStore, (s) => (s.nodes[sceneId] ? displayTitle(s.nodes[sceneId]!, s.nodes) : ""));
  const selection = usePanelSelection(sceneId);
  const work = useSceneWork(sceneId);
  const reads = mode === "kalamo" || mode === "redaktor";
  return (
    <div className="ai-scene">
      <div className="ai-scene-title">{title}</div>
      <Actions sceneId={sceneId} mode={mode} selection={selection} busy={work.busy !== null} />
      {work.busy !== null && <p className="ai-busy">{work.busy}</p>}
      {work.result !== null && <p className="ai-result">{work.result}</p>}
      <AiErrorBox error={work.error} />
      {selection && <StyleRow sceneId={sceneId} selection={selection} />}
      <DraftsSection sceneId={sceneId} mode={mode} selection={selection} />
      {reads && <CommentCount sceneId={sceneId} />}
      {mode !== "prowokator" && <ChatView sceneId={sceneId} mode={mode} selection={selection} />}
    </div>
  );
}

function SpendingFoot() {
  const spent = useStore(aiSettingsStore, (s) => s.spent[monthKey()] ?? 0);
  const limit = useStore(aiSettingsStore, (s) => s.monthlyLimit);
  return <p className="ai-foot">{`W tym miesiącu: ${costText(spent)}` + (limit > 0 ? ` z limitu ${costText(limit)}` : "")}</p>;
}

export function AiPanel() {
  const mode = useStore(aiSettingsStore, (s) => s.mode);
  const variant = useStore(appStore, (s) => s.activeVariant);
  const sceneId = usePanelScene();
  if (variant !== null) {
    return (
      <div className="ai-panel">
        <p className="ai-hint ai-variant">
          Oglądasz wariant alternatywny. AI pracuje na wersji obowiązującej — przełącz na nią, aby uruchomić analizę. Możesz też ustawić ten wariant jako
          obowiązujący.
        </p>
      </div>
    );
  }
  return (
    <div className="ai-panel">
      <RoleButtons mode={mode} />
      {sceneId === null ? (
        <p className="ai-hint">Wybierz scenę (albo kliknij w tekst sceny w widoku rozdziału), żeby z nią pracować.</p>
      ) : (
        <SceneWorkArea key={sceneId} sceneId={sceneId} mode={mode} />
      )}
      <RedactionDialogHost />
      <SpendingFoot />
    </div>
  );
}
