// What the "[[" pop-up offers and where it stands.
import { cardDisplayName } from "../doc/card_names";
import { kindSingular } from "../data/card_kinds";
import type { Card, RecordMap } from "../data/records";
import { normalizeForSearch } from "../doc/text_measures";

export const MENTION_LIMIT = 12;

export interface MentionCandidate {
  id: string;
  name: string;
  kindLabel: string;
}

const collator = new Intl.Collator("pl");

/** The query as typed after "[[", without the closing brackets and the white space around it. */
export function mentionQuery(typed: string): string {
  return typed.replace(/\]+\s*$/, "").trim();
}

/**
 * Cards of every kind outside the trash whose folded display name holds the
 * folded query (all for an empty one), by display name in Polish order, the
 * first twelve.
 */
export function mentionCandidates(entities: RecordMap<Card>, typed: string): MentionCandidate[] {
  const query = normalizeForSearch(mentionQuery(typed));
  return Object.values(entities)
    .filter((card) => card.deletedAt === null)
    .map((card) => ({ id: card.id, name: cardDisplayName(card), kindLabel: kindSingular(card.kind) }))
    .filter((c) => normalizeForSearch(c.name).includes(query))
    .sort((a, b) => collator.compare(a.name, b.name))
    .slice(0, MENTION_LIMIT);
}

export const POPUP_WIDTH_ROOM = 300;
export const POPUP_MAX_HEIGHT = 260;

export interface CaretBox {
  left: number;
  top: number;
  bottom: number;
}

/**
 * Window coordinates of the pop-up: at the caret's left (kept 300 px from
 * the right edge), 4 px under the caret; where 260 px would not fit below,
 * 264 px above the caret's top, but never above 8 px.
 */
export function mentionPopupPlace(caret: CaretBox, windowWidth: number, windowHeight: number): { left: number; top: number } {
  const left = Math.min(caret.left, windowWidth - POPUP_WIDTH_ROOM);
  const below = caret.bottom + 4;
  const top = below + POPUP_MAX_HEIGHT > windowHeight ? Math.max(8, caret.top - 264) : below;
  return { left, top };
}
