// Which scheme the structure view shows. The choice is remembered for every
// project alike; a remembered scheme the open project does not hold (another
// novel's, or one just deleted) gives way to the oldest without being forgotten.
import { readLocal, writeLocal } from "../data/local_store";
import type { PlotStructure } from "../data/records";

export const STRUCTURE_SETTING = "kalamo.structure";

export function rememberedStructure(): string | null {
  return readLocal(STRUCTURE_SETTING);
}

export function rememberStructure(id: string): void {
  writeLocal(STRUCTURE_SETTING, id);
}

/** The remembered scheme while `ordered` (oldest first) holds it, else the oldest; null without schemes. */
export function shownStructure(ordered: readonly PlotStructure[], remembered: string | null): PlotStructure | null {
  return ordered.find((s) => s.id === remembered) ?? ordered[0] ?? null;
}
