// Templates: the fields of character cards and the categories of world
// elements. A template's kind never changes once it is written.
import { host } from "../host/api";
import { getState, setState } from "./app_state";
import { UNREADABLE_KEPT } from "./cards";
import { newId } from "./ids";
import { keyBetween } from "./order_keys";
import type { RecordMap, Template } from "./records";

function byKey(a: Template, b: Template): number {
  if (a.sortKey !== b.sortKey) return a.sortKey < b.sortKey ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** The templates of a kind in key order. */
export function templatesOf(kind: string, templates: RecordMap<Template> = getState().templates): Template[] {
  return Object.values(templates)
    .filter((t) => t.kind === kind)
    .sort(byKey);
}

/**
 * Inserts the template, or updates the name, fields and key of an existing
 * one. Fields the program could not read are kept as stored: the template is
 * then saved without them, and giving it fields is refused.
 */
export async function saveTemplate(template: Template): Promise<void> {
  const existing = getState().templates[template.id];
  const keepFields = existing?.unparsed?.fields !== undefined;
  if (keepFields && template.fields.length > 0) throw new Error(UNREADABLE_KEPT);
  const fields = JSON.stringify(template.fields);
  if (existing) {
    await host.exec([
      {
        sql: keepFields
          ? "UPDATE template SET name = ?, sort_key = ? WHERE id = ?"
          : "UPDATE template SET name = ?, sort_key = ?, fields = ? WHERE id = ?",
        params: keepFields
          ? [template.name, template.sortKey, template.id]
          : [template.name, template.sortKey, fields, template.id],
      },
    ]);
  } else {
    await host.exec([
      {
        sql: "INSERT INTO template (id, kind, name, fields, sort_key) VALUES (?, ?, ?, ?, ?)",
        params: [template.id, template.kind, template.name, fields, template.sortKey],
      },
    ]);
  }
  setState((s) => {
    const current = s.templates[template.id];
    const saved: Template = current
      ? { ...current, name: template.name, sortKey: template.sortKey, ...(keepFields ? {} : { fields: template.fields }) }
      : { id: template.id, kind: template.kind, name: template.name, fields: template.fields, sortKey: template.sortKey };
    return { templates: { ...s.templates, [template.id]: saved } };
  });
}

/** A new template record of a kind (not yet saved), after the last template of that kind. */
export function newTemplate(kind: string, name: string): Template {
  const list = templatesOf(kind);
  const last = list[list.length - 1];
  return { id: newId(), kind, name, fields: [], sortKey: keyBetween(last?.sortKey ?? null, null) };
}

/** Whether any card, trashed ones included, has the template. */
export function templateInUse(id: string): boolean {
  return Object.values(getState().entities).some((c) => c.templateId === id);
}

/** Deletes a template no card uses; false, with nothing changed, when one does. */
export async function deleteTemplate(id: string): Promise<boolean> {
  if (templateInUse(id)) return false;
  await host.exec([{ sql: "DELETE FROM template WHERE id = ?", params: [id] }]);
  setState((s) => {
    const templates = { ...s.templates };
    delete templates[id];
    return { templates };
  });
  return true;
}
