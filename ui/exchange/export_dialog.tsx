// "Eksport": the format, the part of the book and the scene titles, then the
// save dialog with a proposed name, and the export with its progress.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { appStore, getState } from "../data/app_state";
import { errorText, reportError } from "../data/errors";
import type { TreeNode } from "../data/records";
import { flushAll } from "../data/save_queue";
import { displayTitle } from "../data/tree_rules";
import { host } from "../host/api";
import { platform } from "../host/platform";
import { Dialog } from "../widgets/dialog";
import { proposedFileName } from "./export_file_name";
import { exportManuscript, type ExportProgress, type ManuscriptFormat } from "./export_manuscript";
import "./export_dialog.css";

type FormatId = ManuscriptFormat | "json";

export interface ExportFormat {
  id: FormatId;
  label: string;
  extension: string;
  hint: string;
}

export const EXPORT_FORMATS: readonly ExportFormat[] = [
  { id: "docx", label: "Word (DOCX)", extension: "docx", hint: "Do wydruku, wysłania do wydawnictwa, dalszej pracy w Wordzie." },
  { id: "md", label: "Markdown", extension: "md", hint: "Czysty tekst z formatowaniem (kursywa, pogrubienie)." },
  { id: "txt", label: "Zwykły tekst (TXT)", extension: "txt", hint: "Sam tekst, bez formatowania." },
  { id: "epub", label: "EPUB", extension: "epub", hint: "Książka elektroniczna dla czytników i aplikacji do czytania." },
  {
    id: "json",
    label: "Cały projekt (JSON)",
    extension: "json",
    hint: "Wszystkie dane projektu w otwartym formacie — archiwum niezależne od Kalamo.",
  },
];

/** How long an export runs before the dialog shows how far it got. */
export const PROGRESS_DELAY = 500;

export const SCENE_TITLES_LABEL = "Wstaw tytuły scen (zamiast separatora * * *)";

type Progress = ExportProgress | { step: "rows"; done: number; total: number };

function progressText(progress: Progress | null): string {
  if (progress?.step === "rows") return "Eksportuję dane projektu…";
  if (progress?.step === "build") return `Eksportuję… rozdział ${progress.done} z ${progress.total}`;
  if (progress?.step === "write") return "Zapisuję plik…";
  return "Eksportuję…";
}

const titleOf = (node: TreeNode) => displayTitle(node, getState().nodes);

export function ExportDialog({ onClose }: { onClose: () => void }) {
  const [format, setFormat] = useState<FormatId>("docx");
  const [selectedOnly, setSelectedOnly] = useState(false);
  const [sceneTitles, setSceneTitles] = useState(false);
  const [author, setAuthor] = useState("");
  const [meta, setMeta] = useState<{ name: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [showProgress, setShowProgress] = useState(false);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const open = useRef(true);

  const selected = useStore(appStore, (s) => {
    const node = s.selectedId === null ? undefined : s.nodes[s.selectedId];
    return node && node.deletedAt === null ? node : null;
  });
  const selectedTitle = useStore(appStore, (s) => (selected ? displayTitle(selected, s.nodes) : null));
  const scoped = selectedOnly && selected !== null;

  useEffect(() => {
    open.current = true;
    // The stored name, not the one shown: a novel without a name proposes "powiesc".
    host.query("SELECT key, value FROM meta WHERE key IN ('name', 'author')").then((rows) => {
      const value = (key: string) => {
        const row = rows.find((r) => r.key === key);
        return typeof row?.value === "string" ? row.value : "";
      };
      if (!open.current) return;
      setMeta({ name: value("name") });
      setAuthor((typed) => typed || value("author"));
    }, (error: unknown) => {
      // Without the stored name the file is proposed as "powiesc"; the export itself still works.
      reportError(error);
      if (open.current) setMeta({ name: "" });
    });
    return () => {
      open.current = false;
    };
  }, []);

  const chosen = EXPORT_FORMATS.find((f) => f.id === format)!;
  const manuscript = format !== "json";

  const run = async () => {
    setSavedPath(null);
    setFailure(null);
    const name = proposedFileName(meta?.name ?? "", scoped ? selectedTitle : null, chosen.extension);
    const path = await platform().saveDialog({ defaultPath: name, filters: [{ name: chosen.label, extensions: [chosen.extension] }] });
    if (path === null) return;
    setBusy(true);
    setProgress(null);
    const timer = setTimeout(() => setShowProgress(true), PROGRESS_DELAY);
    try {
      await flushAll();
      if (format === "json") {
        const { exportProjectJson } = await import("./export_project_json");
        await exportProjectJson(path, ({ done, total }) => setProgress({ step: "rows", done, total }));
      } else {
        await exportManuscript(path, format, { rootId: scoped && selected ? selected.id : null, sceneTitles }, titleOf, {
          author: format === "epub" ? author.trim() : undefined,
          onProgress: setProgress,
        });
      }
      if (open.current) setSavedPath(path);
    } catch (error) {
      // Shown in the dialog while it is open; the general error display (which also
      // marks the top bar's save status) only when the author has closed it meanwhile.
      if (open.current) setFailure(errorText(error));
      else reportError(error);
    } finally {
      clearTimeout(timer);
      if (open.current) {
        setBusy(false);
        setShowProgress(false);
      }
    }
  };

  const percent =
    (progress?.step === "build" || progress?.step === "rows") && progress.total > 0
      ? Math.round((progress.done / progress.total) * 100)
      : progress?.step === "write"
        ? 100
        : 0;

  return (
    <Dialog
      title="Eksport"
      onClose={onClose}
      className="export-dialog"
      closeOnOutside={!busy}
      foot={
        <>
          <button type="button" className="primary" disabled={busy || meta === null} onClick={() => void run()}>
            {busy ? "Eksportuję…" : "Eksportuj…"}
          </button>
          <button type="button" onClick={onClose}>
            Zamknij
          </button>
        </>
      }
    >
      <fieldset className="export-group" disabled={busy}>
        <legend className="pref-label">Format</legend>
        <div className="export-formats" role="radiogroup" aria-label="Format">
          {EXPORT_FORMATS.map((f) => (
            <label key={f.id} className="export-choice" title={f.hint}>
              <input type="radio" name="export-format" checked={format === f.id} onChange={() => setFormat(f.id)} />
              {f.label}
            </label>
          ))}
        </div>
        <p className="pref-hint export-format-hint">{chosen.hint}</p>
      </fieldset>

      {manuscript && (
        <>
          <fieldset className="export-group" disabled={busy}>
            <legend className="pref-label">Zakres</legend>
            <label className="export-choice">
              <input type="radio" name="export-scope" checked={!scoped} onChange={() => setSelectedOnly(false)} />
              Cała powieść
            </label>
            <label className="export-choice">
              <input
                type="radio"
                name="export-scope"
                checked={scoped}
                disabled={selected === null}
                onChange={() => setSelectedOnly(true)}
              />
              {selectedTitle === null ? "Tylko zaznaczone" : `Tylko zaznaczone: ${selectedTitle}`}
            </label>
          </fieldset>
          <fieldset className="export-group" disabled={busy}>
            <legend className="pref-label">Sceny</legend>
            <label className="export-choice">
              <input type="checkbox" checked={sceneTitles} onChange={(e) => setSceneTitles(e.target.checked)} />
              {SCENE_TITLES_LABEL}
            </label>
          </fieldset>
        </>
      )}

      {format === "epub" && (
        <fieldset className="export-group" disabled={busy}>
          <label className="export-author">
            <span className="pref-label">Autor</span>
            <input type="text" value={author} onChange={(e) => setAuthor(e.target.value)} placeholder="Imię i nazwisko" />
          </label>
        </fieldset>
      )}

      <div className="export-status" aria-live="polite">
        {busy && showProgress && (
          <div className="export-progress">
            <span>{progressText(progress)}</span>
            <div className="export-meter" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
              <span style={{ width: `${percent}%` }} />
            </div>
          </div>
        )}
        {savedPath !== null && !busy && (
          <p className="export-saved">
            Zapisano: <span className="path">{savedPath}</span>
          </p>
        )}
        {failure !== null && !busy && (
          <p className="export-failure" role="alert">
            {failure}
          </p>
        )}
      </div>
    </Dialog>
  );
}
