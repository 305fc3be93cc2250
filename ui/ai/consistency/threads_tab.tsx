// The threads tab: plot threads that still wait to be closed or broke off
// halfway, checked from the plan alone (no AI, no cost).
import { useMemo } from "react";
import { useStore } from "zustand";
import { appStore } from "../../data/app_state";
import { openCard } from "../../data/cards";
import { reportError } from "../../data/errors";
import { checkThreads, threadsEmptyText, THREADS_INTRO } from "../../data/thread_problems";

export function ThreadsTab() {
  const nodes = useStore(appStore, (s) => s.nodes);
  const entities = useStore(appStore, (s) => s.entities);
  const links = useStore(appStore, (s) => s.links);
  const check = useMemo(() => checkThreads({ nodes, entities, links }), [nodes, entities, links]);
  const empty = threadsEmptyText(check);
  return (
    <div className="cons-tab threads-tab">
      <p className="cons-intro">{THREADS_INTRO}</p>
      {empty !== null ? (
        <p className={`cons-empty${check.anyThreads ? " ok" : ""}`}>{empty}</p>
      ) : (
        <ul className="thread-problems">
          {check.listed.map((t) => (
            <li key={t.card.id} className="thread-problem">
              <div className="thread-problem-head">
                <span className="thread-type">{t.typeText}</span>
                <span className="thread-status">{t.statusLine}</span>
              </div>
              <button type="button" className="link-button thread-name" onClick={() => openCard(t.card.id).catch(reportError)}>
                {t.name}
              </button>
              {t.question !== null && <div className="thread-question">{t.question}</div>}
              <ul className="thread-issues">
                {t.problems.map((p) => (
                  <li key={p}>{p}</li>
                ))}
              </ul>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
