// Plot structures and their beats.
import { getState } from "./app_state";
import type { PlotBeat, RecordMap } from "./records";

/** The beats of a structure in their order; equal keys (a hand-edited file) fall back to the id. */
export function beatsOf(structureId: string, beats: RecordMap<PlotBeat> = getState().beats): PlotBeat[] {
  return Object.values(beats)
    .filter((b) => b.structureId === structureId)
    .sort((a, b) => (a.sortKey !== b.sortKey ? (a.sortKey < b.sortKey ? -1 : 1) : a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}
