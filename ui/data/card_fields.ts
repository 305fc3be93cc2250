// The fields a card shows: its template's, then its own, then every value
// whose field has since been removed ("orphans"), so that removing a field
// from a template or a card never hides what was typed in it.
import { newId } from "./ids";
import type { Card, FieldDef, RecordMap, Template } from "./records";

export type FieldOrigin = "template" | "own" | "orphan";

export interface ShownField {
  field: FieldDef;
  origin: FieldOrigin;
}

/** The fields shown on a card, in order: template fields, the card's own fields, then orphans. */
export function shownFields(card: Card, templates: RecordMap<Template>): ShownField[] {
  const template = card.templateId === null ? undefined : templates[card.templateId];
  const fromTemplate = template?.fields ?? [];
  const known = new Set([...fromTemplate, ...card.extra].map((f) => f.id));
  const orphans: FieldDef[] = Object.entries(card.values)
    .filter(([id, value]) => !known.has(id) && value.trim() !== "")
    .map(([id]) => ({ id, label: id, type: "long" }));
  return [
    ...fromTemplate.map((field) => ({ field, origin: "template" as const })),
    ...card.extra.map((field) => ({ field, origin: "own" as const })),
    ...orphans.map((field) => ({ field, origin: "orphan" as const })),
  ];
}

/** An identifier for a field the author adds: "p-" for a template field, "w-" for a card's own. */
export function newFieldId(scope: "template" | "own"): string {
  return (scope === "template" ? "p-" : "w-") + newId().slice(-8).toLowerCase();
}

/** The options line of a choice field as typed: split at commas, each part trimmed, empty parts dropped. */
export function parseOptions(line: string): string[] {
  return line
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

export function optionsLine(options: readonly string[] | undefined): string {
  return (options ?? []).join(", ");
}

/** What a choice field offers: "" (shown as "—"), its options, and the current value when it is not one of them. */
export function selectChoices(field: FieldDef, value: string): string[] {
  const options = field.options ?? [];
  const extra = value !== "" && !options.includes(value) ? [value] : [];
  return ["", ...options, ...extra];
}
