// The root of the interface: the preferences applied to the whole window, the
// page title, the window's close requests, and either the project list or the
// main window, inside the fallback for drawing failures.
import { useEffect } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { startStyleSync } from "../ai/style_sync";
import { startAppearance } from "./appearance";
import { interceptWindowClose } from "./close_flow";
import { FallbackBoundary } from "./fallback";
import { MainWindow } from "./main_window";
import { startOpenedFiles } from "./opened_files";
import { ProjectList } from "./project_list";
import { NextTimeQuestionHost } from "./work_session_hooks";
import "./shell.css";

export function pageTitle(name: string | null | undefined): string {
  return name ? `${name} — Kalamo` : "Kalamo";
}

export function App() {
  const project = useStore(appStore, (s) => s.project);

  useEffect(() => startAppearance(), []);
  useEffect(() => startStyleSync().stop, []);
  useEffect(() => interceptWindowClose(), []);
  useEffect(() => startOpenedFiles(), []);
  useEffect(() => {
    document.title = pageTitle(project?.name);
  }, [project?.name]);

  return (
    <FallbackBoundary>
      {project ? <MainWindow key={project.path} /> : <ProjectList />}
      <NextTimeQuestionHost />
    </FallbackBoundary>
  );
}
