// The entries of a picker field's list for what has been typed.
import { normalizeForSearch } from "../../doc/text_measures";

export interface PickerOption {
  id: string;
  label: string;
  hint?: string;
}

export type PickerEntry = { option: PickerOption } | { create: string };

export const PICKER_LIMIT = 30;

/**
 * The options whose folded label holds the folded input (all for an empty
 * one), at most 30; then, when creating is offered, the input is not blank
 * and no option is called the same in folded form, the create entry.
 */
export function pickerEntries(options: readonly PickerOption[], input: string, canCreate: boolean): PickerEntry[] {
  const typed = input.trim();
  const folded = normalizeForSearch(typed);
  const entries: PickerEntry[] = [];
  for (const option of options) {
    if (entries.length >= PICKER_LIMIT) break;
    if (normalizeForSearch(option.label).includes(folded)) entries.push({ option });
  }
  if (canCreate && typed !== "" && !options.some((o) => normalizeForSearch(o.label) === folded)) {
    entries.push({ create: typed });
  }
  return entries;
}

export function createLabel(text: string): string {
  return `+ Utwórz „${text}”`;
}
