// The tabs over a scene with alternative versions: the current one starred,
// then the others in order; a double click renames a tab in place. At the
// right end, "+ wariant" adds a version, a copy of the current text or empty.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { VariantEntry } from "../data/variants";

export type NewVersionKind = "copy" | "empty";

export interface VariantBarProps {
  currentName: string;
  variants: readonly VariantEntry[];
  /** The chosen alternative's id; null while the current version is chosen. */
  chosen: string | null;
  busy: boolean;
  onChoose: (id: string | null) => void;
  /** A new name, trimmed and not empty, for the current version (id null) or an alternative. */
  onRename: (id: string | null, name: string) => void;
  onAdd: (kind: NewVersionKind) => void;
}

/** The name field a tab turns into: Enter or leaving it saves, Escape gives up. */
function NameInput({ name, onDone }: { name: string; onDone: (name: string | null) => void }) {
  const [value, setValue] = useState(name);
  const done = useRef(false);
  const finish = (result: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(result);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      finish(value);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      finish(null);
    }
  };
  return (
    <input
      type="text"
      className="variant-name-input"
      aria-label="Nazwa wersji"
      value={value}
      autoFocus
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setValue(e.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(value)}
    />
  );
}

function AddMenu({ busy, onAdd }: { busy: boolean; onAdd: (kind: NewVersionKind) => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const escape = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", away);
    document.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("mousedown", away);
      document.removeEventListener("keydown", escape);
    };
  }, [open]);
  const choose = (kind: NewVersionKind) => {
    setOpen(false);
    onAdd(kind);
  };
  return (
    <span className="variant-add" ref={box}>
      <button
        type="button"
        className="variant-add-button"
        title="Wariant alternatywny tej sceny"
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={busy}
        onClick={() => setOpen((o) => !o)}
      >
        + wariant
      </button>
      {open && (
        <div className="variant-menu" role="menu" onPointerLeave={() => setOpen(false)}>
          <button type="button" role="menuitem" className="variant-menu-item" onClick={() => choose("copy")}>
            Kopia obowiązującej wersji
          </button>
          <button type="button" role="menuitem" className="variant-menu-item" onClick={() => choose("empty")}>
            Pusta wersja
          </button>
        </div>
      )}
    </span>
  );
}

export function VariantBar({ currentName, variants, chosen, busy, onChoose, onRename, onAdd }: VariantBarProps) {
  // The tab being renamed: "" for the current version, else the alternative's id.
  const [renaming, setRenaming] = useState<string | null>(null);
  const tabs = [
    { id: null, tabKey: "", label: `★ ${currentName}`, name: currentName, title: "Wersja obowiązująca — dwuklik zmienia nazwę" },
    ...variants.map((v) => ({ id: v.id, tabKey: v.id, label: v.name, name: v.name, title: "Dwuklik zmienia nazwę" })),
  ];
  const rename = (id: string | null, name: string | null) => {
    setRenaming(null);
    const trimmed = name?.trim() ?? "";
    if (trimmed !== "" && name !== null) onRename(id, trimmed);
  };
  return (
    <div className="variant-bar">
      {variants.length > 0 && (
        <div className="variant-tabs" role="tablist" aria-label="Wersje sceny">
          {tabs.map((tab) =>
            renaming === tab.tabKey ? (
              <NameInput key={tab.tabKey} name={tab.name} onDone={(name) => rename(tab.id, name)} />
            ) : (
              <button
                key={tab.tabKey}
                type="button"
                role="tab"
                className={tab.id === chosen ? "variant-tab chosen" : "variant-tab"}
                aria-selected={tab.id === chosen}
                title={tab.title}
                disabled={busy}
                onClick={() => onChoose(tab.id)}
                onDoubleClick={() => setRenaming(tab.tabKey)}
              >
                {tab.label}
              </button>
            ),
          )}
        </div>
      )}
      <AddMenu busy={busy} onAdd={onAdd} />
    </div>
  );
}
