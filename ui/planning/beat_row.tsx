// One beat of a scheme: where it usually falls and where its scenes fall,
// its title and description, the buttons that move, add and delete, the
// chips of its scenes and the picker that assigns another.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { reportError } from "../data/errors";
import { createLink, deleteLink } from "../data/links";
import { BEAT_LINK, addBeat, deleteBeat, moveBeat, updateBeat } from "../data/plot";
import type { PlotBeat } from "../data/records";
import { confirmDialog } from "../host/dialogs";
import { openScene } from "../editor/open_scene";
import { AutoField } from "../editor/fields/auto_field";
import { Chip } from "../editor/fields/chip";
import { PickerField, type PickerOption } from "../editor/fields/picker_field";
import { farFromUsual, meanPosition, percent } from "./beat_positions";

/** A non-trashed scene with the title shown for it and its place in the book. */
export interface SceneSpot {
  id: string;
  title: string;
  position: number;
}

/** A scene assigned to the beat, with the link that assigns it. */
export interface AssignedScene extends SceneSpot {
  linkId: string;
}

export interface BeatRowProps {
  beat: PlotBeat;
  index: number;
  count: number;
  /** The beat's scenes in reading order (trashed ones left out). */
  assigned: readonly AssignedScene[];
  /** Every non-trashed scene in reading order. */
  scenes: readonly SceneSpot[];
  /** Whether the title field should take the focus (a beat just added, or the neighbour of one deleted). */
  focusTitle: boolean;
  onFocused: () => void;
  onAdded: (id: string) => void;
  onDeleted: (id: string) => void;
}

const fail = (promise: Promise<unknown>) => void promise.catch(reportError);

export const BeatRow = memo(function BeatRow(props: BeatRowProps) {
  const { beat, index, count, assigned, scenes, focusTitle, onFocused, onAdded, onDeleted } = props;
  const row = useRef<HTMLElement>(null);
  const upButton = useRef<HTMLButtonElement>(null);
  const downButton = useRef<HTMLButtonElement>(null);
  // The button a move was made with: reordering the rows may take the focus
  // away with the moved row, so it is given back once the row stands in its new place.
  const movedWith = useRef<-1 | 1 | null>(null);
  const [picking, setPicking] = useState(false);

  useLayoutEffect(() => {
    const direction = movedWith.current;
    if (direction === null) return;
    movedWith.current = null;
    const wanted = direction < 0 ? upButton.current : downButton.current;
    const other = direction < 0 ? downButton.current : upButton.current;
    (wanted && !wanted.disabled ? wanted : other)?.focus();
  }, [index]);

  useEffect(() => {
    if (!focusTitle) return;
    row.current?.querySelector<HTMLInputElement>("input.beat-title")?.focus();
    onFocused();
  }, [focusTitle]);

  const mean = meanPosition(assigned.map((s) => s.position));
  const far = mean !== null && beat.position !== null && farFromUsual(mean, beat.position);

  // Options are built when the picker is first used, not for every beat on every change.
  const options = useMemo<PickerOption[]>(() => {
    if (!picking) return [];
    const taken = new Set(assigned.map((s) => s.id));
    return scenes.filter((s) => !taken.has(s.id)).map((s) => ({ id: s.id, label: s.title, hint: percent(s.position) }));
  }, [picking, scenes, assigned]);

  const move = (direction: -1 | 1) => {
    movedWith.current = direction;
    fail(moveBeat(beat.id, direction));
  };
  const remove = async () => {
    const title = beat.title;
    if (!(await confirmDialog(`Usunąć punkt „${title}”?`, { title: "Usunąć punkt?" }))) return;
    await deleteBeat(beat.id);
    onDeleted(beat.id);
  };
  const unassign = async (linkId: string) => {
    await deleteLink(linkId);
    // The chip's button is gone; the picker of the same beat is the nearest place to go on from.
    row.current?.querySelector<HTMLInputElement>(".picker input")?.focus();
  };

  return (
    <section ref={row} className="beat" data-id={beat.id} aria-label={beat.title || "Punkt bez tytułu"}>
      <div className="beat-where">
        {beat.position !== null && <span title="Gdzie ten punkt zwykle wypada">~{percent(beat.position)}</span>}
        {mean !== null && (
          <span className={far ? "beat-mean far" : "beat-mean"} title="Gdzie wypadają przypisane sceny">
            u Ciebie {percent(mean)}
          </span>
        )}
      </div>
      <div className="beat-body">
        <div className="beat-head">
          <AutoField
            className="beat-title"
            label="Tytuł punktu"
            value={beat.title}
            onSave={(title) => updateBeat(beat.id, { title })}
          />
          <button
            ref={upButton}
            type="button"
            className="icon-button"
            title="W górę"
            aria-label="W górę"
            disabled={index === 0}
            onClick={() => move(-1)}
          >
            ↑
          </button>
          <button
            ref={downButton}
            type="button"
            className="icon-button"
            title="W dół"
            aria-label="W dół"
            disabled={index === count - 1}
            onClick={() => move(1)}
          >
            ↓
          </button>
          <button
            type="button"
            className="icon-button"
            title="Dodaj punkt poniżej"
            aria-label="Dodaj punkt poniżej"
            onClick={() => fail(addBeat(beat.structureId, beat.id).then(onAdded))}
          >
            +
          </button>
          <button
            type="button"
            className="icon-button"
            title="Usuń punkt"
            aria-label="Usuń punkt"
            onClick={() => fail(remove())}
          >
            ×
          </button>
        </div>
        <AutoField
          className="beat-description"
          label="Opis punktu"
          placeholder="Opis punktu"
          multiline
          rows={2}
          value={beat.description}
          onSave={(description) => updateBeat(beat.id, { description })}
        />
        <div className="beat-scenes" onFocus={() => setPicking(true)}>
          {assigned.map((s) => (
            <Chip
              key={s.linkId}
              text={s.title}
              hint={percent(s.position)}
              onOpen={() => fail(openScene(s.id))}
              onRemove={() => fail(unassign(s.linkId))}
              removeLabel={`Usuń scenę „${s.title}” z punktu`}
            />
          ))}
          <PickerField
            options={options}
            placeholder="przypisz scenę…"
            label={`Przypisz scenę do punktu „${beat.title}”`}
            onPick={(sceneId) => fail(createLink(sceneId, beat.id, BEAT_LINK))}
          />
        </div>
      </div>
    </section>
  );
});
