// "Import tekstu": choosing a DOCX, Markdown or text file, a preview of the
// chapters it gives, and appending them at the end of the novel.
import { useEffect, useRef, useState } from "react";
import { errorText, reportError } from "../data/errors";
import { formatNumber } from "../doc/text_measures";
import { Dialog } from "../widgets/dialog";
import { appendImported } from "./append_imported";
import { chooseFile } from "./choose_file";
import type { ImportStep } from "./text_import_read";
import { fileBaseName, type ImportResult, type ImportSummary } from "./text_import_types";
import "./text_import_dialog.css";

/** Extensions and MIME types together: the GTK chooser filters by type. */
export const TEXT_IMPORT_ACCEPT = [
  ".docx",
  ".md",
  ".markdown",
  ".txt",
  "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  "text/markdown",
  "text/x-markdown",
  "text/plain",
].join(",");

/** How long reading or writing runs before the dialog says what it is doing. */
export const IMPORT_PROGRESS_DELAY = 500;

/** How many chapters the preview lists before it only counts the rest. */
export const PREVIEW_CHAPTERS = 40;

export const NO_TEXT_FOUND = "Nie znalazłem w pliku tekstu.";

type Phase = ImportStep | "writing";

const PHASE_TEXT: Record<Phase, string> = {
  reading: "Wczytuję plik…",
  splitting: "Dzielę tekst na rozdziały i sceny…",
  writing: "Zapisuję rozdziały w projekcie…",
};

/** Marks where an import's steps start, for the benchmarks that read them in the web view. */
function markStep(step: Phase | "preview" | "written"): void {
  try {
    performance.mark(`kalamo:text-import:${step}`);
  } catch {
    // A run-time without user timing marks nothing.
  }
}

interface Ready {
  result: ImportResult;
  summary: ImportSummary;
}

export function TextImportDialog({ onClose }: { onClose: () => void }) {
  const [fileName, setFileName] = useState<string | null>(null);
  const [ready, setReady] = useState<Ready | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [phase, setPhase] = useState<Phase | null>(null);
  const [showProgress, setShowProgress] = useState(false);
  const [writing, setWriting] = useState(false);
  const open = useRef(true);
  // Only the last chosen file may fill the preview.
  const reading = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const startProgress = (first: Phase) => {
    markStep(first);
    setPhase(first);
    setShowProgress(false);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setShowProgress(true), IMPORT_PROGRESS_DELAY);
  };
  const stopProgress = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setPhase(null);
    setShowProgress(false);
  };

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);

  const choose = async () => {
    const file = await chooseFile(TEXT_IMPORT_ACCEPT);
    if (file === null || !open.current) return;
    const run = ++reading.current;
    const current = () => open.current && run === reading.current;
    setFileName(file.name);
    setReady(null);
    setFailure(null);
    startProgress("reading");
    try {
      // The readers (and the DOCX one's library) load on first use.
      const { readImportFile, importSummary } = await import("./text_import_read");
      const result = await readImportFile(file, (next) => {
        if (!current()) return;
        markStep(next);
        setPhase(next);
      });
      if (!current()) return;
      if (result.chapters.length === 0) throw new Error(NO_TEXT_FOUND);
      setReady({ result, summary: importSummary(result) });
      markStep("preview");
    } catch (error) {
      if (current()) setFailure(errorText(error));
    } finally {
      if (current()) stopProgress();
    }
  };

  const runImport = async () => {
    if (!ready || fileName === null) return;
    setWriting(true);
    startProgress("writing");
    try {
      await appendImported(ready.result, fileBaseName(fileName));
      markStep("written");
      if (open.current) onClose();
    } catch (error) {
      reportError(error);
    } finally {
      if (open.current) {
        stopProgress();
        setWriting(false);
      }
    }
  };

  const busy = phase !== null;
  const chapters = ready?.result.chapters ?? [];

  return (
    <Dialog
      title="Import tekstu"
      onClose={() => {
        if (!writing) onClose();
      }}
      className="text-import-dialog"
      closeOnOutside={!busy}
      foot={
        <>
          <button type="button" className="primary" disabled={ready === null || busy} onClick={() => void runImport()}>
            {writing ? "Importuję…" : "Importuj"}
          </button>
          <button type="button" disabled={writing} onClick={onClose}>
            Anuluj
          </button>
        </>
      }
    >
      <p className="text-import-intro">
        Wczytaj gotowy tekst z Worda (DOCX), Markdowna albo zwykłego pliku TXT. Zostanie dopisany na końcu powieści —
        nic istniejącego się nie zmieni.
      </p>
      <ul className="text-import-hints pref-hint">
        <li>Nagłówki (w Wordzie: style „Nagłówek”) i linie „Rozdział …” zaczynają nowy rozdział.</li>
        <li>Linie „***”, „* * *”, „#” albo „⁂” rozdzielają sceny.</li>
        <li>Kursywa i pogrubienie zostają.</li>
      </ul>

      <div className="text-import-file">
        <button type="button" disabled={writing} onClick={() => void choose()}>
          Wybierz plik…
        </button>
        {fileName !== null && (
          <span className="text-import-name" title={fileName}>
            {fileName}
          </span>
        )}
      </div>

      <div className="text-import-status" aria-live="polite">
        {phase !== null && showProgress && <p className="text-import-progress">{PHASE_TEXT[phase]}</p>}
        {failure !== null && (
          <p className="text-import-failure" role="alert">
            {failure}
          </p>
        )}
      </div>

      {ready !== null && (
        <div className="text-import-preview">
          <p className="text-import-summary">
            Znaleziono: {ready.summary.chapters} rozdz., {ready.summary.scenes} scen, {formatNumber(ready.summary.words)} słów.
          </p>
          <ol className="text-import-chapters">
            {chapters.slice(0, PREVIEW_CHAPTERS).map((chapter, i) => (
              <li key={i}>
                <span className={chapter.title ? "text-import-title" : "text-import-title untitled"}>
                  {chapter.title || "(rozdział bez tytułu)"}
                </span>
                <span className="text-import-count"> — {chapter.scenes.length} scen</span>
              </li>
            ))}
          </ol>
          {chapters.length > PREVIEW_CHAPTERS && (
            <p className="text-import-more">… i {chapters.length - PREVIEW_CHAPTERS} więcej</p>
          )}
        </div>
      )}
    </Dialog>
  );
}
