// The dialog for the fields of character cards and for the categories of
// world elements. The dialog works on its own copy of the chosen template
// and writes the whole template after every change.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { FIELD_TYPE_LABELS, type FieldType } from "../data/card_kinds";
import { newFieldId, optionsLine, parseOptions } from "../data/card_fields";
import { reportError } from "../data/errors";
import type { FieldDef, Template } from "../data/records";
import { flushSave, scheduleSave } from "../data/save_queue";
import { deleteTemplate, newTemplate, saveTemplate, templateInUse, templatesOf } from "../data/templates";
import { confirmDialog, noticeBox } from "../host/dialogs";
import { Dialog } from "../widgets/dialog";

export const NEW_CATEGORY = "Nowa kategoria";

export function TemplateDialog({ kind, onClose }: { kind: "postac" | "swiat"; onClose: () => void }) {
  const templates = useStore(appStore, (s) => s.templates);
  const list = templatesOf(kind, templates);
  const [chosen, setChosen] = useState<string | null>(list[0]?.id ?? null);
  const current = list.find((t) => t.id === chosen) ?? list[0];
  const world = kind === "swiat";

  const close = () => {
    flushPending().finally(onClose);
  };

  const addCategory = async () => {
    try {
      await flushPending();
      const made = newTemplate("swiat", NEW_CATEGORY);
      await saveTemplate(made);
      setChosen(made.id);
    } catch (error) {
      reportError(error);
    }
  };

  return (
    <Dialog
      title={world ? "Kategorie świata i ich pola" : "Pola kartoteki postaci"}
      onClose={close}
      className="template-dialog"
      foot={
        <>
          <span className="foot-hint">Usunięcie pola nie kasuje tego, co już w nim wpisano — treść zostaje w kartotekach.</span>
          <button type="button" className="primary" onClick={close}>
            Gotowe
          </button>
        </>
      }
    >
      <div className={world ? "template-columns" : undefined}>
        {world && (
          <nav className="template-list" aria-label="Kategorie">
            {list.map((t) => (
              <button
                key={t.id}
                type="button"
                className={`template-list-item${t.id === current?.id ? " on" : ""}`}
                onClick={() => void flushPending().then(() => setChosen(t.id))}
              >
                {t.name.trim() || "Bez nazwy"}
              </button>
            ))}
            <button type="button" className="link-button" onClick={() => void addCategory()}>
              + Nowa kategoria
            </button>
          </nav>
        )}
        {current ? (
          <TemplateEditor key={current.id} template={current} world={world} onDeleted={() => setChosen(null)} />
        ) : (
          <p className="dialog-empty">Brak kategorii.</p>
        )}
      </div>
    </Dialog>
  );
}

let editing: { key: string } | null = null;

/** Writes the template the dialog is editing, if a write is waiting. */
function flushPending(): Promise<void> {
  return editing ? flushSave(editing.key).catch(() => undefined) : Promise.resolve();
}

function TemplateEditor({ template, world, onDeleted }: { template: Template; world: boolean; onDeleted: () => void }) {
  const [draft, setDraft] = useState<Template>(template);
  const latest = useRef(draft);
  const key = "template:" + template.id;

  useEffect(() => {
    editing = { key };
    return () => {
      flushSave(key).catch(() => undefined);
      if (editing?.key === key) editing = null;
    };
  }, [key]);

  /** Typing waits for a pause; structural changes are written at once. */
  const change = (next: Template, now = false) => {
    latest.current = next;
    setDraft(next);
    scheduleSave(key, () => saveTemplate(latest.current));
    if (now) flushSave(key).catch(() => undefined);
  };
  const setFields = (fields: FieldDef[], now = true) => change({ ...latest.current, fields }, now);
  const setField = (index: number, field: FieldDef, now = false) =>
    setFields(latest.current.fields.map((f, i) => (i === index ? field : f)), now);
  const move = (index: number, by: number) => {
    const fields = [...latest.current.fields];
    const [moved] = fields.splice(index, 1);
    fields.splice(index + by, 0, moved!);
    setFields(fields);
  };

  const removeCategory = async () => {
    try {
      await flushSave(key);
      const name = latest.current.name.trim() || "Bez nazwy";
      if (templateInUse(template.id)) {
        await noticeBox("W tej kategorii są jeszcze elementy (także w koszu). Przenieś je najpierw do innej kategorii.", {
          title: "Nie można usunąć",
          kind: "warning",
        });
        return;
      }
      const yes = await confirmDialog(`Usunąć kategorię „${name}”?`, {
        title: "Usunąć kategorię?",
        okLabel: "Usuń",
        cancelLabel: "Anuluj",
        kind: "warning",
      });
      if (!yes) return;
      if (await deleteTemplate(template.id)) onDeleted();
      else
        await noticeBox("W tej kategorii są jeszcze elementy (także w koszu). Przenieś je najpierw do innej kategorii.", {
          title: "Nie można usunąć",
          kind: "warning",
        });
    } catch (error) {
      reportError(error);
    }
  };

  return (
    <div className="template-editor">
      {world && (
        <label className="template-name">
          <span className="field-label">Nazwa kategorii</span>
          <input type="text" value={draft.name} onChange={(e) => change({ ...latest.current, name: e.target.value })} />
        </label>
      )}
      <div className="field-label">Pola</div>
      {template.unparsed?.fields !== undefined ? (
        <p className="dialog-empty">{UNREADABLE_FIELDS}</p>
      ) : (
        <FieldRows draft={draft} setField={setField} setFields={setFields} move={move} latest={latest} />
      )}
      <div className="template-actions">
        {template.unparsed?.fields === undefined && (
          <button
            type="button"
            className="link-button"
            onClick={() => setFields([...latest.current.fields, { id: newFieldId("template"), label: "Nowe pole", type: "long" }])}
          >
            + Dodaj pole
          </button>
        )}
        {world && (
          <button type="button" className="link-button danger" onClick={() => void removeCategory()}>
            Usuń kategorię
          </button>
        )}
      </div>
    </div>
  );
}

const UNREADABLE_FIELDS = "Pól tego szablonu nie da się odczytać z pliku projektu; zostają w nim bez zmian.";

interface FieldRowsProps {
  draft: Template;
  latest: { current: Template };
  setField: (index: number, field: FieldDef, now?: boolean) => void;
  setFields: (fields: FieldDef[], now?: boolean) => void;
  move: (index: number, by: number) => void;
}

function FieldRows({ draft, latest, setField, setFields, move }: FieldRowsProps) {
  const fields = draft.fields;
  return (
    <>
      {fields.length === 0 && <p className="dialog-empty">Brak pól — zostaje tylko nazwa i opis.</p>}
      <ol className="template-fields">
        {fields.map((field, i) => (
          <li key={field.id} className="template-field">
            <div className="template-field-line">
              <input
                type="text"
                className="template-field-label"
                aria-label="Nazwa pola"
                value={field.label}
                onChange={(e) => setField(i, { ...field, label: e.target.value })}
              />
              <select
                aria-label="Rodzaj pola"
                value={field.type}
                onChange={(e) => setField(i, { ...field, type: e.target.value }, true)}
              >
                {(Object.keys(FIELD_TYPE_LABELS) as FieldType[]).map((type) => (
                  <option key={type} value={type}>
                    {FIELD_TYPE_LABELS[type]}
                  </option>
                ))}
                {!(field.type in FIELD_TYPE_LABELS) && <option value={field.type}>{field.type}</option>}
              </select>
              <button type="button" className="icon-button small" title="W górę" aria-label="W górę" disabled={i === 0} onClick={() => move(i, -1)}>
                ↑
              </button>
              <button
                type="button"
                className="icon-button small"
                title="W dół"
                aria-label="W dół"
                disabled={i === fields.length - 1}
                onClick={() => move(i, 1)}
              >
                ↓
              </button>
              <button
                type="button"
                className="icon-button small"
                title="Usuń pole"
                aria-label="Usuń pole"
                onClick={() => setFields(latest.current.fields.filter((_, j) => j !== i))}
              >
                ×
              </button>
            </div>
            {field.type === "select" && (
              <OptionsLine options={field.options} onCommit={(options) => setField(i, { ...field, options }, true)} />
            )}
          </li>
        ))}
      </ol>
    </>
  );
}

/**
 * The options of a choice field as one line. While the author types, the line
 * stays as typed; it is split and saved when the field is left or on Enter.
 */
export function OptionsLine({ options, onCommit }: { options: string[] | undefined; onCommit: (options: string[]) => void }) {
  const [text, setText] = useState(() => optionsLine(options));
  const focused = useRef(false);
  const stored = optionsLine(options);
  useEffect(() => {
    if (!focused.current) setText(stored);
  }, [stored]);
  const commit = () => {
    const parsed = parseOptions(text);
    setText(optionsLine(parsed));
    if (JSON.stringify(parsed) !== JSON.stringify(options ?? [])) onCommit(parsed);
  };
  return (
    <input
      type="text"
      className="template-options"
      aria-label="Możliwe wartości"
      placeholder="Możliwe wartości, oddzielone przecinkami"
      value={text}
      onFocus={() => (focused.current = true)}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => {
        focused.current = false;
        commit();
      }}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        }
      }}
    />
  );
}
