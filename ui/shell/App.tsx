import { useEffect, useState } from "react";
import { host, type ProjectRecord } from "../host/api";

// A plain list of the author's novels until the project list screen arrives.
export function App() {
  const [projects, setProjects] = useState<ProjectRecord[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    host.listProjects().then(setProjects, (e: unknown) => setError(String(e)));
  }, []);

  return (
    <main className="project-list">
      <h1>Kalamo</h1>
      <p className="tagline">Środowisko do pisania powieści</p>
      {error && <p className="error" role="alert">{error}</p>}
      {projects === null && !error && <p>Wczytywanie…</p>}
      {projects && projects.length === 0 && <p id="empty">Nie masz jeszcze żadnej powieści.</p>}
      {projects && projects.length > 0 && (
        <ul id="projects">
          {projects.map((p) => (
            <li key={p.path}>
              <span className="name">{p.name}</span>{" "}
              <span className="date">{new Date(p.modified).toLocaleDateString("pl-PL")}</span>
            </li>
          ))}
        </ul>
      )}
    </main>
  );
}
