// The inspector (right panel, tab "Scena"): the plan of the selected act,
// chapter or scene, its counts, and the buttons for the scene's history.
import { useState, type ReactNode } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { reportError } from "../data/errors";
import type { ScenePlan, TreeNode } from "../data/records";
import { flushSave } from "../data/save_queue";
import { SCENE_STATUSES } from "../data/scene_status";
import { snapshotRevision } from "../data/scene_text";
import { formatNumber, pagesLabel, pluralPl, wordsLabel } from "../doc/text_measures";
import { updateNode, updateScenePlan, type PlanChanges } from "../data/tree_ops";
import { displayTitle, KIND_LABELS, scenesInOrder } from "../data/tree_rules";
import { chronoText, parseChrono, sameChrono } from "./chrono";
import { AutoField } from "./fields/auto_field";
import { HistoryDialog } from "./history_dialog";
import { LINK_GROUPS, LinkGroup } from "./link_group";
import { askAndTrash } from "./tree_panel";
import "./scene_panel.css";

export const INSPECTOR_EMPTY = "Zaznacz scenę, rozdział albo akt, żeby zobaczyć i edytować jego plan.";
export const CHRONO_HINT =
  "Liczba porządkująca wydarzenia w czasie świata, niezależnie od kolejności w książce (np. retrospekcja może mieć mniejszą liczbę niż sceny przed nią). Wygodniej ustawisz to przeciąganiem w Plan → Oś czasu.";

/** Remembers the scene's current text in its history, after its pending save. */
export async function rememberVersion(sceneId: string): Promise<void> {
  await flushSave(sceneId);
  await snapshotRevision(sceneId, "recznie");
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="inspector-field">
      <span className="inspector-label">{label}</span>
      {children}
    </label>
  );
}

type TextPlanField = "pov" | "goal" | "conflict" | "consequences" | "timeLabel" | "notes";

function PlanText({ plan, field, label, rows, placeholder }: { plan: ScenePlan; field: TextPlanField; label: string; rows?: number; placeholder?: string }) {
  const changes = (text: string): PlanChanges => ({ [field]: text });
  return (
    <Field label={label}>
      <AutoField
        value={plan[field]}
        multiline={rows !== undefined}
        rows={rows}
        placeholder={placeholder}
        onSave={(text) => updateScenePlan(plan.nodeId, changes(text))}
      />
    </Field>
  );
}

function ScenePlanFields({ plan }: { plan: ScenePlan }) {
  const id = plan.nodeId;
  return (
    <>
      {LINK_GROUPS.map((spec) => (
        <LinkGroup key={spec.type} sceneId={id} spec={spec} />
      ))}
      <Field label="Status">
        <select value={plan.status} onChange={(e) => void updateScenePlan(id, { status: e.target.value }).catch(reportError)}>
          {!SCENE_STATUSES.some((s) => s.id === plan.status) && <option value={plan.status}>{plan.status}</option>}
          {SCENE_STATUSES.map((s) => (
            <option key={s.id} value={s.id}>
              {s.label}
            </option>
          ))}
        </select>
      </Field>
      <PlanText plan={plan} field="pov" label="Perspektywa / narrator" placeholder="np. Mira, narrator wszechwiedzący" />
      <PlanText plan={plan} field="goal" label="Cel sceny" rows={2} placeholder="Po co ta scena jest w książce?" />
      <PlanText plan={plan} field="conflict" label="Konflikt" rows={2} placeholder="Co stoi na przeszkodzie?" />
      <PlanText plan={plan} field="consequences" label="Konsekwencje" rows={2} placeholder="Co się zmienia po tej scenie?" />
      <PlanText plan={plan} field="timeLabel" label="Czas wydarzeń" placeholder="np. trzeci dzień oblężenia, noc" />
      <Field label="Kolejność w chronologii">
        <AutoField
          value={chronoText(plan.chronoKey)}
          placeholder="puste = tak jak w książce"
          sameMeaning={sameChrono}
          onSave={(text) => updateScenePlan(id, { chronoKey: parseChrono(text) })}
        />
        <span className="inspector-hint">{CHRONO_HINT}</span>
      </Field>
      <PlanText plan={plan} field="notes" label="Notatki do sceny" rows={4} />
    </>
  );
}

function Counts({ node }: { node: TreeNode }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const stats = useStore(appStore, (s) => s.stats);
  const scenes = scenesInOrder(nodes, node.id);
  const words = scenes.reduce((sum, s) => sum + (stats[s.id]?.words ?? 0), 0);
  const chars = scenes.reduce((sum, s) => sum + (stats[s.id]?.chars ?? 0), 0);
  const n = scenes.length;
  return (
    <div className="inspector-counts">
      <div>
        {wordsLabel(words)} · {formatNumber(chars)} znaków
      </div>
      <div className="faint-line">
        {pagesLabel(chars)}
        {node.kind !== "scene" && ` · ${n} ${pluralPl(n, "scena", "sceny", "scen")}`}
      </div>
    </div>
  );
}

function NodeBody({ node }: { node: TreeNode }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const plan = useStore(appStore, (s) => (node.kind === "scene" ? s.scenes[node.id] : undefined));
  const [history, setHistory] = useState(false);
  const scene = node.kind === "scene";
  return (
    <div className="inspector-body">
      <Field label="Tytuł">
        <AutoField value={node.title} placeholder={displayTitle(node, nodes)} onSave={(title) => updateNode(node.id, { title })} />
      </Field>
      <Field label={scene ? "Co się dzieje" : "Streszczenie"}>
        <AutoField
          value={node.summary}
          multiline
          rows={4}
          placeholder={scene ? "Planowane wydarzenia sceny" : "O czym jest ta część"}
          onSave={(summary) => updateNode(node.id, { summary })}
        />
      </Field>
      {plan && <ScenePlanFields plan={plan} />}
      <Counts node={node} />
      <div className="inspector-buttons">
        {scene && (
          <>
            <button type="button" onClick={() => setHistory(true)}>
              Historia zmian
            </button>
            <button type="button" title="Zachowaj obecny tekst sceny w historii" onClick={() => void rememberVersion(node.id).catch(reportError)}>
              Zapamiętaj wersję
            </button>
          </>
        )}
        <button type="button" className="danger" onClick={() => void askAndTrash(node.id).catch(reportError)}>
          Do kosza
        </button>
      </div>
      {history && <HistoryDialog sceneId={node.id} onClose={() => setHistory(false)} />}
    </div>
  );
}

export function Inspector() {
  const node = useStore(appStore, (s) => (s.selectedId ? s.nodes[s.selectedId] : undefined));
  const showTrash = useStore(appStore, (s) => s.showTrash);
  const usable = node && !showTrash && node.deletedAt === null;
  return (
    <div className="inspector">
      <div className="inspector-head">{node && usable ? (KIND_LABELS[node.kind] ?? node.kind) : "Szczegóły"}</div>
      {usable ? <NodeBody key={node.id} node={node} /> : <p className="inspector-empty">{INSPECTOR_EMPTY}</p>}
    </div>
  );
}
