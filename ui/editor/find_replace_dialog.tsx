// "Znajdź i zamień": a phrase replaced in the current texts of one scene, a
// chapter or the whole novel, after a preview; the last replacement can be
// undone. While an operation runs nothing in the dialog can be touched, it
// cannot be closed and every editor is read-only, so nobody types into a text
// that is being rewritten.
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { appStore, type AppState } from "../data/app_state";
import {
  applyReplace,
  canUndoReplace,
  previewReplace,
  undoLastReplace,
  type ReplacePreview,
} from "../data/replace_text";
import { displayTitle, scenesInOrder } from "../data/tree_rules";
import { searchable } from "../doc/replace_in_doc";
import { formatNumber, pluralPl } from "../doc/text_measures";
import { Dialog } from "../widgets/dialog";
import { withEditorsReadOnly } from "./editor_registry";
import "./find_replace.css";

export type ReplaceScope = "scene" | "chapter" | "novel";

export const REPLACE_HINT =
  "Zamiana dotyczy tekstu wersji obowiązujących. Odnośniki do kartotek pozostają bez zmian. Każda zmieniona scena otrzyma wpis w historii.";
export const REPLACE_SAVED = "Zamiana zapisana. Możesz ją cofnąć.";
export const REPLACE_UNDONE = "Cofnięto zamianę.";

/** "1 wystąpienie w 1 scenie.", "5 wystąpień w 3 scenach." */
export function previewSummary(total: number, scenes: number): string {
  return (
    `${formatNumber(total)} ${pluralPl(total, "wystąpienie", "wystąpienia", "wystąpień")} ` +
    `w ${formatNumber(scenes)} ${scenes === 1 ? "scenie" : "scenach"}.`
  );
}

/** The chapter a scope of "Rozdział" covers: the selected chapter, or the selected scene's. */
function chapterOf(state: Pick<AppState, "nodes" | "selectedId">): string | null {
  const node = state.selectedId === null ? undefined : state.nodes[state.selectedId];
  if (!node) return null;
  if (node.kind === "chapter") return node.id;
  if (node.kind !== "scene" || node.parentId === null) return null;
  return state.nodes[node.parentId]?.kind === "chapter" ? node.parentId : null;
}

/** The non-trashed scenes of a scope in reading order; empty when the scope is not available. */
export function scopeScenes(state: Pick<AppState, "nodes" | "selectedId">, scope: ReplaceScope): string[] {
  const selected = state.selectedId === null ? undefined : state.nodes[state.selectedId];
  if (scope === "scene") return selected?.kind === "scene" && selected.deletedAt === null ? [selected.id] : [];
  if (scope === "chapter") {
    const chapter = chapterOf(state);
    return chapter === null ? [] : scenesInOrder(state.nodes, chapter).map((n) => n.id);
  }
  return scenesInOrder(state.nodes).map((n) => n.id);
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function FindReplaceDialog({ onClose }: { onClose: () => void }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const selectedId = useStore(appStore, (s) => s.selectedId);
  // Re-read when the project changes, so the undo follows the open project.
  useStore(appStore, (s) => s.project);
  const [query, setQuery] = useState("");
  const [replacement, setReplacement] = useState("");
  const [scope, setScope] = useState<ReplaceScope>("novel");
  const [wholeWord, setWholeWord] = useState(true);
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [preview, setPreview] = useState<ReplacePreview | null>(null);
  const [busy, setBusy] = useState<"preview" | "apply" | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const selected = selectedId === null ? undefined : nodes[selectedId];
  const sceneAvailable = selected?.kind === "scene";
  const chapterAvailable = chapterOf({ nodes, selectedId }) !== null;
  // A scope that went away with the selection falls back to the whole novel.
  const shownScope: ReplaceScope =
    (scope === "scene" && !sceneAvailable) || (scope === "chapter" && !chapterAvailable) ? "novel" : scope;
  const sceneIds = useMemo(() => scopeScenes({ nodes, selectedId }, shownScope), [nodes, selectedId, shownScope]);
  const options = { query, replacement, wholeWord, caseSensitive };

  // Any change of what is asked discards the preview.
  const change = <T,>(set: (value: T) => void) => (value: T) => {
    set(value);
    setPreview(null);
    setStatus(null);
    setError(null);
  };

  const run = async (kind: "preview" | "apply", work: () => Promise<void>) => {
    setBusy(kind);
    setError(null);
    setStatus(null);
    try {
      await withEditorsReadOnly(work);
    } catch (failure) {
      setError(message(failure));
    } finally {
      setBusy(null);
    }
  };

  const makePreview = () =>
    run("preview", async () => {
      setPreview(await previewReplace(sceneIds, options));
    });
  const apply = () =>
    run("apply", async () => {
      if (!preview) return;
      await applyReplace(preview.items, false);
      setPreview(null);
      setStatus(REPLACE_SAVED);
    });
  const undo = () =>
    run("apply", async () => {
      await undoLastReplace();
      setPreview(null);
      setStatus(REPLACE_UNDONE);
    });

  const disabled = busy !== null;
  const canPreview = !disabled && query !== "" && sceneIds.length > 0;
  const total = preview?.items.reduce((sum, item) => sum + item.count, 0) ?? 0;

  return (
    <Dialog
      title="Znajdź i zamień"
      onClose={onClose}
      busy={disabled}
      className="find-replace-dialog"
      foot={
        <>
          <button type="button" disabled={disabled || !canUndoReplace()} onClick={() => void undo()}>
            Cofnij ostatnią zamianę
          </button>
          <span className="foot-hint" />
          <button type="button" disabled={!canPreview} onClick={() => void makePreview()}>
            Podgląd
          </button>
          <button
            type="button"
            className="primary"
            disabled={disabled || !preview || preview.items.length === 0}
            onClick={() => void apply()}
          >
            Zastosuj zamiany
          </button>
        </>
      }
    >
      <form
        className="find-replace-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (canPreview) void makePreview();
        }}
      >
        <fieldset disabled={disabled}>
          <label className="find-replace-field">
            <span className="pref-label">Znajdź</span>
            <input
              className="wide-input"
              autoFocus
              value={query}
              onChange={(e) => change(setQuery)(e.target.value)}
            />
          </label>
          <label className="find-replace-field">
            <span className="pref-label">Zamień na</span>
            <input className="wide-input" value={replacement} onChange={(e) => change(setReplacement)(e.target.value)} />
          </label>
          <div className="find-replace-options">
            <select
              aria-label="Zakres zamiany"
              value={shownScope}
              onChange={(e) => change(setScope)(e.target.value as ReplaceScope)}
            >
              <option value="scene" disabled={!sceneAvailable}>
                Bieżąca scena
              </option>
              <option value="chapter" disabled={!chapterAvailable}>
                Rozdział
              </option>
              <option value="novel">Cała powieść</option>
            </select>
            <label>
              <input type="checkbox" checked={wholeWord} onChange={(e) => change(setWholeWord)(e.target.checked)} />
              {" Całe słowa"}
            </label>
            <label>
              <input
                type="checkbox"
                checked={caseSensitive}
                onChange={(e) => change(setCaseSensitive)(e.target.checked)}
              />
              {" Rozróżniaj wielkość liter"}
            </label>
          </div>
        </fieldset>
      </form>
      <p className="dialog-hint">{REPLACE_HINT}</p>
      {!searchable(query, replacement) && query !== "" && (
        <p className="dialog-hint">Szukana fraza ani zamiana nie mogą obejmować końca wiersza.</p>
      )}
      <div className="find-replace-status" aria-live="polite">
        {busy === "apply" && <p className="find-replace-busy">Zapisuję zmiany…</p>}
        {busy === "preview" && <p className="find-replace-busy">Szukam…</p>}
        {status && <p className="find-replace-done">{status}</p>}
        {error && (
          <p className="find-replace-error" role="alert">
            {error}
          </p>
        )}
      </div>
      {preview && (
        <section className="find-replace-preview" aria-label="Podgląd zamian">
          <p className="find-replace-summary">{previewSummary(total, preview.items.length)}</p>
          {preview.unreadable.map(({ sceneId, detail }) => (
            <p key={sceneId} className="find-replace-skipped">
              Pominięto scenę „{nodes[sceneId] ? displayTitle(nodes[sceneId]!, nodes) : sceneId}” — jej zapisanego tekstu
              nie da się odczytać ({detail}).
            </p>
          ))}
          <ul className="find-replace-rows">
            {preview.items.map((item) => (
              <li key={item.sceneId}>
                <span className="find-replace-title">
                  {nodes[item.sceneId] ? displayTitle(nodes[item.sceneId]!, nodes) : item.sceneId}
                </span>
                {" · "}
                <b>{formatNumber(item.count)}×</b>
                <span className="find-replace-excerpt">{item.excerpt}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </Dialog>
  );
}
