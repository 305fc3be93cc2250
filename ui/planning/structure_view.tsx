// The plot-structure mode: one scheme at a time, its beats with where they
// usually fall and where the author's assigned scenes fall, or the picker of
// schemes when the project has none or the author asks for another.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { reportError } from "../data/errors";
import { BEAT_LINK, addBeat, beatsOf, deleteStructure, renameStructure, structuresInOrder } from "../data/plot";
import { displayTitle, scenesInOrder } from "../data/tree_rules";
import { confirmDialog } from "../host/dialogs";
import { AutoField } from "../editor/fields/auto_field";
import { scenePositions } from "./beat_positions";
import { BeatRow, type AssignedScene, type SceneSpot } from "./beat_row";
import { SchemePicker } from "./scheme_picker";
import { rememberStructure, rememberedStructure, shownStructure } from "./scheme_choice";
import "./structure.css";

export const STRUCTURE_HINT =
  "Przy każdym punkcie: gdzie zwykle wypada w książce i gdzie wypadają przypisane sceny (według liczby słów, a dopóki większość scen jest pusta — według ich numeru).";

export function StructureView() {
  const structures = useStore(appStore, (s) => s.structures);
  const allBeats = useStore(appStore, (s) => s.beats);
  const links = useStore(appStore, (s) => s.links);
  const nodes = useStore(appStore, (s) => s.nodes);
  const stats = useStore(appStore, (s) => s.stats);

  const [remembered, setRemembered] = useState(rememberedStructure);
  const [picking, setPicking] = useState(false);
  // A beat whose title field takes the focus once it is drawn.
  const [focusBeat, setFocusBeat] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  // Whether the focus goes to the top once drawn: the scheme selection, or the picker's first card.
  // Set when the picker opens or closes or a scheme is deleted, so the focus is not left on nothing.
  const [focusTop, setFocusTop] = useState(0);

  const ordered = useMemo(() => structuresInOrder(structures), [structures]);
  const shown = shownStructure(ordered, remembered);
  const beats = useMemo(() => (shown ? beatsOf(shown.id, allBeats) : []), [shown?.id, allBeats]);

  // Positions once per change of the tree or the counts, shared by every beat.
  const scenes = useMemo<SceneSpot[]>(() => {
    const inOrder = scenesInOrder(nodes);
    const positions = scenePositions(inOrder.map((n) => n.id), stats);
    return inOrder.map((n) => ({ id: n.id, title: displayTitle(n, nodes), position: positions.get(n.id)! }));
  }, [nodes, stats]);

  const assignedByBeat = useMemo(() => {
    const beatIds = new Set(beats.map((b) => b.id));
    const spotOf = new Map(scenes.map((s, i) => [s.id, { spot: s, order: i }]));
    const found = new Map<string, Array<AssignedScene & { order: number }>>();
    for (const link of Object.values(links)) {
      if (link.type !== BEAT_LINK || !beatIds.has(link.toId)) continue;
      const scene = spotOf.get(link.fromId);
      if (!scene) continue; // trashed, or not a scene
      const list = found.get(link.toId) ?? [];
      list.push({ ...scene.spot, linkId: link.id, order: scene.order });
      found.set(link.toId, list);
    }
    const byBeat = new Map<string, AssignedScene[]>();
    for (const [beatId, list] of found) {
      byBeat.set(beatId, list.sort((a, b) => a.order - b.order).map(({ order: _order, ...s }) => s));
    }
    return byBeat;
  }, [beats, scenes, links]);

  const unassigned = useMemo(() => {
    const assigned = new Set<string>();
    for (const list of assignedByBeat.values()) for (const s of list) assigned.add(s.id);
    return scenes.length - assigned.size;
  }, [assignedByBeat, scenes]);

  useEffect(() => {
    if (focusTop === 0) return;
    root.current?.querySelector<HTMLElement>(".structure-toolbar select, .scheme-card")?.focus();
  }, [focusTop]);

  const choose = (id: string) => {
    rememberStructure(id);
    setRemembered(id);
  };
  const created = (id: string) => {
    choose(id);
    setPicking(false);
    setFocusTop((n) => n + 1);
  };
  const openPicker = () => {
    setPicking(true);
    setFocusTop((n) => n + 1);
  };
  const closePicker = () => {
    setPicking(false);
    setFocusTop((n) => n + 1);
  };
  const remove = async () => {
    if (!shown) return;
    const yes = await confirmDialog(
      `Usunąć schemat „${shown.name}”? Sceny zostaną, znikną tylko przypisania do punktów.`,
      { title: "Usunąć schemat?", kind: "warning" },
    );
    if (!yes) return;
    await deleteStructure(shown.id);
    setFocusTop((n) => n + 1);
  };
  const focused = useCallback(() => setFocusBeat(null), []);
  const deleted = useCallback(
    (id: string) => {
      const i = beats.findIndex((b) => b.id === id);
      const next = beats[i + 1] ?? beats[i - 1];
      if (next) setFocusBeat(next.id);
      else addButton.current?.focus();
    },
    [beats],
  );

  if (!shown || picking) {
    return (
      <div ref={root} className="plan-content structure-view">
        <SchemePicker
          onCreated={created}
          onCancel={shown ? closePicker : undefined}
        />
      </div>
    );
  }

  return (
    <div ref={root} className="plan-content structure-view">
      <div className="structure-toolbar">
        <select
          aria-label="Schemat"
          value={shown.id}
          onChange={(e) => choose(e.target.value)}
        >
          {ordered.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
        <button type="button" onClick={openPicker}>
          + Inny schemat
        </button>
        <button type="button" className="danger structure-delete" onClick={() => void remove().catch(reportError)}>
          Usuń schemat
        </button>
      </div>
      <AutoField
        key={shown.id}
        className="structure-name"
        label="Nazwa schematu"
        value={shown.name}
        onSave={(name) => renameStructure(shown.id, name)}
      />
      <p className="structure-hint">
        {STRUCTURE_HINT}
        {scenes.length > 0 && ` Scen bez przypisania: ${unassigned} z ${scenes.length}.`}
      </p>
      <div className="beats">
        {beats.map((beat, i) => (
          <BeatRow
            key={beat.id}
            beat={beat}
            index={i}
            count={beats.length}
            assigned={assignedByBeat.get(beat.id) ?? NONE}
            scenes={scenes}
            focusTitle={focusBeat === beat.id}
            onFocused={focused}
            onAdded={setFocusBeat}
            onDeleted={deleted}
          />
        ))}
      </div>
      <button
        ref={addButton}
        type="button"
        className="link-button structure-add"
        onClick={() => void addBeat(shown.id).then(setFocusBeat).catch(reportError)}
      >
        + Dodaj punkt
      </button>
    </div>
  );
}

const NONE: readonly AssignedScene[] = [];
