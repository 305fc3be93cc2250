// The right panel of a card view: where the card appears, its relations to
// other cards, its tags, a note's folder, and the way to the trash.
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { appStore } from "../data/app_state";
import { CHARACTER_TEMPLATE, kindSingular } from "../data/card_kinds";
import { comparePl, sortByDisplayName } from "../data/card_list";
import { cardDisplayName } from "../doc/card_names";
import { createCard, openCard, updateCard } from "../data/cards";
import { RELATION, createLink, deleteLink, setLinkLabel } from "../data/links";
import type { Card, CardKind, Link } from "../data/records";
import { displayTitle, scenesInOrder } from "../data/tree_rules";
import { openScene } from "../editor/open_scene";
import { AutoField } from "../editor/fields/auto_field";
import { Chip } from "../editor/fields/chip";
import { PickerField, type PickerOption } from "../editor/fields/picker_field";
import { askTrashCard, run } from "./card_actions";
import "./cards.css";

export function RelationsPanel({ kind }: { kind: CardKind }) {
  const card = useStore(appStore, (s) => {
    const id = s.entitySel[kind];
    const c = id === null ? undefined : s.entities[id];
    return c && c.deletedAt === null && c.kind === kind ? c : undefined;
  });
  return (
    <div className="relations-panel">
      <h2 className="relations-title">Powiązania</h2>
      {card ? (
        <Relations key={card.id} card={card} />
      ) : (
        <p className="relations-empty">Zaznacz element z listy, żeby zobaczyć jego powiązania.</p>
      )}
    </div>
  );
}

function Relations({ card }: { card: Card }) {
  const note = card.kind === "notatka";
  return (
    <div className="relations-body">
      {!note && <ScenesOfCard card={card} />}
      <CardRelations card={card} />
      <Tags card={card} />
      {note && <Folder card={card} />}
      <div className="relations-foot">
        <button type="button" className="danger-button" onClick={() => void askTrashCard(card.id)}>
          Do kosza
        </button>
      </div>
    </div>
  );
}

function ScenesOfCard({ card }: { card: Card }) {
  const nodes = useStore(appStore, (s) => s.nodes);
  const links = useStore(appStore, (s) => s.links);
  const character = card.kind === "postac";
  const scenes = useMemo(() => {
    const linked = new Set(
      Object.values(links)
        .filter((l) => l.toId === card.id && (l.type === "scena-postac" || l.type === "scena-miejsce"))
        .map((l) => l.fromId),
    );
    return scenesInOrder(nodes).filter((s) => linked.has(s.id));
  }, [nodes, links, card.id]);
  return (
    <section className="relations-section">
      <h3>{character ? "Występuje w scenach" : "Sceny w tym miejscu"}</h3>
      {scenes.length === 0 ? (
        <p className="relations-hint">
          Jeszcze w żadnej. Dodasz to w zakładce Tekst albo Plan — w prawym panelu sceny, w sekcji
          {character ? " „Postacie w scenie”." : " „Miejsce akcji”."}
        </p>
      ) : (
        <ul className="scene-links">
          {scenes.map((scene) => {
            const parent = scene.parentId === null ? undefined : nodes[scene.parentId];
            return (
              <li key={scene.id}>
                <button type="button" className="scene-link" onClick={() => run(openScene(scene.id))}>
                  <span className="scene-link-title">{displayTitle(scene, nodes)}</span>
                  {parent && <span className="scene-link-parent">{displayTitle(parent, nodes)}</span>}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

function CardRelations({ card }: { card: Card }) {
  const entities = useStore(appStore, (s) => s.entities);
  const links = useStore(appStore, (s) => s.links);
  const [label, setLabel] = useState("");

  const related = useMemo(
    () =>
      Object.values(links)
        .filter((l) => l.type === RELATION && (l.fromId === card.id || l.toId === card.id))
        .map((link) => ({ link, other: entities[link.fromId === card.id ? link.toId : link.fromId] }))
        .sort((a, b) => comparePl(cardDisplayName(a.other), cardDisplayName(b.other))),
    [links, entities, card.id],
  );
  const options: PickerOption[] = useMemo(() => {
    const taken = new Set(related.map((r) => (r.link.fromId === card.id ? r.link.toId : r.link.fromId)));
    const candidates = Object.values(entities).filter((c) => c.deletedAt === null && c.id !== card.id && !taken.has(c.id));
    return sortByDisplayName(candidates).map((c) => ({ id: c.id, label: cardDisplayName(c), hint: kindSingular(c.kind) }));
  }, [entities, related, card.id]);

  const relate = async (otherId: string) => {
    const text = label.trim();
    setLabel("");
    await createLink(card.id, otherId, RELATION, text);
  };
  const createAndRelate = async (name: string) => {
    const id =
      card.kind === "postac" ? await createCard("postac", CHARACTER_TEMPLATE, name) : await createCard("swiat", card.templateId, name);
    await relate(id);
  };

  return (
    <section className="relations-section">
      <h3>Powiązania</h3>
      {related.length === 0 ? (
        <p className="relations-hint">
          {card.kind === "postac" ? "Rodzina, przyjaciele, wrogowie, organizacje, miejsca…" : "Postacie, inne miejsca, organizacje, przedmioty…"}
        </p>
      ) : (
        <ul className="relation-rows">
          {related.map(({ link, other }) => (
            <RelationRow key={link.id} link={link} other={other} outgoing={link.fromId === card.id} />
          ))}
        </ul>
      )}
      <div className="relation-add">
        <input
          type="text"
          value={label}
          placeholder="relacja, np. siostra"
          aria-label="relacja, np. siostra"
          onChange={(e) => setLabel(e.target.value)}
        />
        <PickerField
          options={options}
          placeholder="z kim / z czym…"
          closeOnPick
          onPick={(id) => run(relate(id))}
          onCreate={card.kind === "notatka" ? undefined : (text) => run(createAndRelate(text))}
        />
      </div>
    </section>
  );
}

function RelationRow({ link, other, outgoing }: { link: Link; other: Card | undefined; outgoing: boolean }) {
  const name = cardDisplayName(other);
  return (
    <li className="relation-row">
      <div className="relation-row-head">
        <button type="button" className="relation-other" disabled={!other} onClick={() => other && run(openCard(other.id))}>
          {name}
          {other && other.deletedAt !== null && <span className="faint"> · w koszu</span>}
        </button>
        <button type="button" className="icon-button small" title="Usuń powiązanie" aria-label="Usuń powiązanie" onClick={() => run(deleteLink(link.id))}>
          ×
        </button>
      </div>
      {outgoing ? (
        <AutoField
          className="relation-label"
          value={link.label}
          placeholder="kim jest / co łączy"
          label={`Opis powiązania z: ${name}`}
          onSave={(text) => setLinkLabel(link.id, text)}
        />
      ) : (
        <span className="relation-label-back" title={`Opis wpisany w kartotece „${name}”`}>
          {link.label !== "" ? `← ${link.label}` : "←"}
        </span>
      )}
    </li>
  );
}

function Tags({ card }: { card: Card }) {
  const [text, setText] = useState("");
  const add = () => {
    const tag = text.trim().replace(/^#/, "");
    setText("");
    if (tag === "" || card.tags.includes(tag)) return;
    run(updateCard(card.id, (c) => (c.tags.includes(tag) ? {} : { tags: [...c.tags, tag] })));
  };
  return (
    <section className="relations-section">
      <h3>Tagi</h3>
      {card.tags.length > 0 && (
        <div className="tag-list">
          {card.tags.map((tag) => (
            <Chip
              key={tag}
              text={"#" + tag}
              removeTitle="Usuń znacznik"
              removeLabel={`Usuń znacznik #${tag}`}
              onRemove={() => run(updateCard(card.id, (c) => ({ tags: c.tags.filter((t) => t !== tag) })))}
            />
          ))}
        </div>
      )}
      <input
        type="text"
        className="tag-input"
        value={text}
        placeholder="dodaj tag i Enter"
        aria-label="dodaj tag i Enter"
        onChange={(e) => setText(e.target.value)}
        onBlur={add}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            add();
          }
        }}
      />
    </section>
  );
}

function Folder({ card }: { card: Card }) {
  const entities = useStore(appStore, (s) => s.entities);
  const [text, setText] = useState(card.folder);
  const folders = useMemo(
    () =>
      [...new Set(Object.values(entities).filter((c) => c.kind === "notatka" && c.folder !== "").map((c) => c.folder))].sort(comparePl),
    [entities],
  );
  const save = () => {
    const folder = text.trim();
    setText(folder);
    if (folder !== card.folder) run(updateCard(card.id, { folder }));
  };
  const listId = `folders-${card.id}`;
  return (
    <section className="relations-section">
      <h3>Folder</h3>
      <input
        type="text"
        list={listId}
        value={text}
        placeholder="np. Pomysły, Dialogi, Do poprawy"
        aria-label="Folder"
        onChange={(e) => setText(e.target.value)}
        onBlur={save}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            save();
          }
        }}
      />
      <datalist id={listId}>
        {folders.map((f) => (
          <option key={f} value={f} />
        ))}
      </datalist>
    </section>
  );
}

