// The screen shown while no novel is open: the author's novels, newest first,
// and the ways to start a new one or take one in from a file.
import { useEffect, useRef, useState } from "react";
import { StyleSyncNotice } from "../ai/style_sync_notice";
import { errorText } from "../data/errors";
import { createNovel, openNovel } from "../data/session";
import { host, type ProjectRecord } from "../host/api";
import { platform } from "../host/platform";
import { markWhenPainted } from "../host/startup_trace";
import type { ManuskriptImport } from "../exchange/import_manuskript";
import { importManuskriptProject, importWholeProject, ManuskriptReportDialog, NOT_READY_HINT } from "./feature_dialogs";
import { importCopyAndOpen } from "./import_copy";

export const BACKUP_FILE_FILTER = { name: "Projekt lub plik awaryjny", extensions: ["kalamo"] };

export function shortDate(time: number): string {
  return new Date(time).toLocaleDateString("pl-PL", { dateStyle: "short" });
}

export function ProjectList() {
  const [projects, setProjects] = useState<ProjectRecord[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [title, setTitle] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const [imported, setImported] = useState<ManuskriptImport | null>(null);

  useEffect(() => {
    input.current?.focus();
    host.listProjects().then(setProjects, (e: unknown) => setError(errorText(e)));
  }, []);
  useEffect(() => {
    if (projects) markWhenPainted("list-painted");
  }, [projects]);

  // Every action marks the screen busy and clears the error; on success the
  // main window takes the screen's place.
  const act = async (action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const create = () => {
    const trimmed = title.trim();
    if (!trimmed || busy) return;
    void act(() => createNovel(trimmed));
  };

  const openCopy = () =>
    act(async () => {
      const path = await platform().openDialog({ filters: [BACKUP_FILE_FILTER], multiple: false });
      if (path) await importCopyAndOpen(path);
    });

  const importJson = () =>
    act(async () => {
      const path = await importWholeProject?.();
      if (path) await openNovel(path);
    });

  // The new novel is listed at once; its report stays open until the author opens it or closes the report.
  const importManuskript = () =>
    act(async () => {
      const done = await importManuskriptProject?.();
      if (!done) return;
      setProjects(await host.listProjects());
      setImported(done);
    });

  return (
    <div className="project-screen">
      <main className="project-list">
        <header className="project-list-head">
          <h1>Kalamo</h1>
          <p className="project-list-lead">Wybierz powieść albo zacznij nową.</p>
        </header>
        {error && (
          <div className="screen-error" role="alert">
            {error}
          </div>
        )}
        <StyleSyncNotice className="screen-error" />
        <section className="project-list-items" aria-label="Powieści">
          {projects && projects.length === 0 && (
            <p id="empty" className="project-list-empty">
              Nie masz jeszcze żadnej powieści.
            </p>
          )}
          {projects && projects.length > 0 && (
            <ul id="projects">
              {projects.map((p) => (
                <li key={p.path}>
                  <button type="button" className="project-item" disabled={busy} onClick={() => void act(() => openNovel(p.path))}>
                    <span className="project-name">{p.name}</span>
                    <span className="project-date">{shortDate(p.modified)}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
        <form
          className="new-project"
          onSubmit={(e) => {
            e.preventDefault();
            create();
          }}
        >
          <input
            ref={input}
            type="text"
            value={title}
            placeholder="Tytuł nowej powieści"
            aria-label="Tytuł nowej powieści"
            onChange={(e) => setTitle(e.target.value)}
          />
          <button type="submit" className="primary" disabled={busy || title.trim() === ""}>
            Utwórz
          </button>
        </form>
        <div className="project-list-files">
          <button type="button" className="link-button" disabled={busy} onClick={() => void openCopy()}>
            Otwórz kopię / plik awaryjny…
          </button>
          <button
            type="button"
            className="link-button"
            disabled={busy || !importWholeProject}
            title={importWholeProject ? "Plik z „Eksportuj → Cały projekt (JSON)”" : NOT_READY_HINT}
            onClick={() => void importJson()}
          >
            Importuj projekt z pliku JSON…
          </button>
          <button
            type="button"
            className="link-button"
            disabled={busy || !importManuskriptProject}
            title={importManuskriptProject ? "Plik .msk projektu zapisanego w programie Manuskript" : NOT_READY_HINT}
            onClick={() => void importManuskript()}
          >
            Importuj projekt z programu Manuskript…
          </button>
        </div>
      </main>
      {imported && (
        <ManuskriptReportDialog
          report={imported.report}
          onClose={() => setImported(null)}
          onOpen={() => {
            setImported(null);
            void act(() => openNovel(imported.path));
          }}
        />
      )}
    </div>
  );
}
