// The preview tab ("Podgląd"): a card or another scene shown read-only
// beside the text.
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { appStore, getState } from "../data/app_state";
import { shownFields } from "../data/card_fields";
import { loadCardBody } from "../data/cards";
import { loadSceneDoc } from "../data/scene_text";
import { displayTitle, scenesInOrder } from "../data/tree_rules";
import type { DocJSON } from "../doc/doc";
import { DocView } from "./doc_view";
import "./scene_panel.css";

const collator = new Intl.Collator("pl");

type Loaded = { doc: DocJSON | null } | { error: string } | null;

function useDoc(choice: string): Loaded {
  const [loaded, setLoaded] = useState<Loaded>(null);
  useEffect(() => {
    setLoaded(null);
    if (choice === "") return;
    let live = true;
    const [kind, id] = [choice.slice(0, 1), choice.slice(2)];
    (kind === "c" ? loadCardBody(id) : loadSceneDoc(id)).then(
      (doc) => live && setLoaded({ doc }),
      (error: unknown) => live && setLoaded({ error: error instanceof Error ? error.message : String(error) }),
    );
    return () => {
      live = false;
    };
  }, [choice]);
  return loaded;
}

function CardFields({ cardId }: { cardId: string }) {
  const card = useStore(appStore, (s) => s.entities[cardId]);
  const templates = useStore(appStore, (s) => s.templates);
  if (!card) return null;
  return (
    <>
      {shownFields(card, templates)
        .filter(({ field }) => (card.values[field.id] ?? "").trim() !== "")
        .map(({ field }) => (
          <p key={field.id} className="preview-field">
            <strong>{field.label}</strong>
            <span style={{ whiteSpace: "pre-wrap" }}>{card.values[field.id]}</span>
          </p>
        ))}
    </>
  );
}

export function PreviewTab() {
  const [choice, setChoice] = useState("");
  const entities = useStore(appStore, (s) => s.entities);
  const nodes = useStore(appStore, (s) => s.nodes);
  const loaded = useDoc(choice);
  const cards = Object.values(entities)
    .filter((c) => c.deletedAt === null)
    .sort((a, b) => collator.compare(a.name, b.name));
  const scenes = scenesInOrder(nodes);
  return (
    <div className="preview-tab">
      <label className="inspector-label" htmlFor="preview-choice">
        Podgląd obok tekstu
      </label>
      <select id="preview-choice" aria-label="Materiał odniesienia" value={choice} onChange={(e) => setChoice(e.target.value)}>
        <option value="">Wybierz kartę lub scenę…</option>
        <optgroup label="Kartoteki">
          {cards.map((c) => (
            <option key={c.id} value={`c:${c.id}`}>
              {c.name === "" ? "Bez nazwy" : c.name}
            </option>
          ))}
        </optgroup>
        <optgroup label="Sceny">
          {scenes.map((s) => (
            <option key={s.id} value={`s:${s.id}`}>
              {displayTitle(s, getState().nodes)}
            </option>
          ))}
        </optgroup>
      </select>
      <p className="preview-hint">Podgląd do czytania. Tekst powieści pozostaje otwarty po lewej.</p>
      {choice.startsWith("c:") && <CardFields cardId={choice.slice(2)} />}
      {loaded && "error" in loaded && <p className="error-text">{loaded.error}</p>}
      {loaded && "doc" in loaded && loaded.doc && <DocView doc={loaded.doc} compact />}
    </div>
  );
}
