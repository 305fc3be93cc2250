// References between the parts of a Manuskript project, written in texts and
// notes as {C:3:Name} (a character), {W:…} (a world entry), {P:…} (a plot) or
// {T:…} (an outline item); the name after the second colon is optional.

export interface RefCard {
  cardId: string;
  name: string;
}

/** What a reference's letter and id stand for in the new project. */
export interface RefTargets {
  card(letter: string, id: string): RefCard | undefined;
  /** The name of something that is not a card (a plot, an outline item). */
  name(letter: string, id: string): string | undefined;
}

const REF = /\{([A-Za-z]):(\d+)(?::([^}]*))?\}/g;

export type RefPiece = string | RefCard;

/** The name a reference is written as: its target's, else the one it carries, else the reference as written. */
function nameOf(targets: RefTargets, letter: string, id: string, written: string | undefined, whole: string): string {
  const upper = letter.toUpperCase();
  return targets.card(upper, id)?.name ?? targets.name(upper, id) ?? (written?.trim() || whole);
}

/** The text with every reference replaced by a name (summaries, notes, fields). */
export function refsAsNames(text: string, targets: RefTargets): string {
  return text.replace(REF, (whole, letter: string, id: string, written: string | undefined) =>
    nameOf(targets, letter, id, written, whole),
  );
}

/** The text split at references: cards stay references (mentions in a scene), the rest become names. */
export function splitRefs(text: string, targets: RefTargets): RefPiece[] {
  const pieces: RefPiece[] = [];
  let last = 0;
  let text_ = "";
  for (const match of text.matchAll(REF)) {
    const [whole, letter, id, written] = match;
    text_ += text.slice(last, match.index);
    last = match.index + whole.length;
    const card = targets.card(letter!.toUpperCase(), id!);
    if (card) {
      if (text_) pieces.push(text_);
      text_ = "";
      pieces.push(card);
    } else {
      text_ += nameOf(targets, letter!, id!, written, whole);
    }
  }
  text_ += text.slice(last);
  if (text_) pieces.push(text_);
  return pieces;
}

/** The ids a text refers to with one letter, in order of appearance. */
export function refIds(text: string, letter: string): string[] {
  return [...text.matchAll(REF)].filter((m) => m[1]!.toUpperCase() === letter).map((m) => m[2]!);
}
