import { describe, expect, it } from "vitest";
import type { Node as PMNode } from "@tiptap/pm/model";
import { EditorState, TextSelection, type Transaction } from "@tiptap/pm/state";
import { findWrapping, liftTarget } from "@tiptap/pm/transform";
import { readDoc } from "../doc/doc";
import { checkDoc, nameRules, type CheckSettings } from "../doc/prose_check";
import { sceneSchema } from "../doc/schema";
import { doc, li, p, quote, t, ul } from "../doc/test_docs";
import { proseChecksKey, proseChecksPlugin } from "./prose_checks";

const names = nameRules({ m: { kind: "postac", name: "Marta" } });

// Few stems, few full stops: repetitions and long sentences come and go with every edit.
const VOCABULARY = [
  "ściana", "ściany", "ścianą", "lampa", "lampy", "okno", "Marta", "Marty", "la", "la", "la", "mu", "to", "będzie",
  "biało-czerwona", "np.", "3.5", "drzwi", "drzwiami", "kot", "!", "…",
];

/** A small deterministic generator, so that a failing sequence can be replayed. */
function random(seed: number): (n: number) => number {
  let s = seed >>> 0;
  return (n) => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s % n;
  };
}

function phrase(rnd: (n: number) => number, words: number): string {
  return Array.from({ length: words }, () => VOCABULARY[rnd(VOCABULARY.length)]).join(" ");
}

function startDoc(rnd: (n: number) => number): PMNode {
  const para = () => p(t(phrase(rnd, 10 + rnd(40))));
  return readDoc(doc(para(), para(), quote(para(), para()), para(), ul(li(para()), li(para())), para(), para()));
}

/** Positions inside text blocks, where text may go. */
function textPositions(node: PMNode): number[] {
  const out: number[] = [];
  node.descendants((child, pos) => {
    if (!child.isTextblock) return true;
    for (let i = 0; i <= child.content.size; i++) out.push(pos + 1 + i);
    return false;
  });
  return out;
}

/** One random edit of the kinds the author makes: typing, deleting (across blocks too), Enter, marks, mentions, breaks, quotations. */
function randomEdit(tr: Transaction, rnd: (n: number) => number): void {
  const spots = textPositions(tr.doc);
  const at = spots[rnd(spots.length)]!;
  switch (rnd(10)) {
    case 0:
    case 1:
    case 2:
      tr.insertText(rnd(3) === 0 ? ` ${phrase(rnd, 1 + rnd(4))} ` : VOCABULARY[rnd(VOCABULARY.length)]!, at);
      break;
    case 3: {
      const to = spots[Math.min(spots.length - 1, spots.indexOf(at) + 1 + rnd(rnd(4) === 0 ? 120 : 8))]!;
      tr.delete(at, to);
      break;
    }
    case 4:
      tr.split(at);
      break;
    case 5:
      tr.insert(at, sceneSchema.nodes.mention!.create({ id: "x", label: "Ktoś" }));
      break;
    case 6:
      tr.insert(at, sceneSchema.nodes.hardBreak!.create());
      break;
    case 7: {
      const to = spots[Math.min(spots.length - 1, spots.indexOf(at) + rnd(20))]!;
      tr.addMark(at, to, sceneSchema.marks.bold!.create());
      break;
    }
    case 8: {
      // A paragraph put into a quotation, or taken out of one.
      const range = tr.doc.resolve(at).blockRange();
      if (!range) break;
      const target = liftTarget(range);
      if (target !== null && rnd(2) === 0) tr.lift(range, target);
      else {
        const wrapping = findWrapping(range, sceneSchema.nodes.blockquote!);
        if (wrapping) tr.wrap(range, wrapping);
      }
      break;
    }
    default: {
      // A whole block goes, or a new one comes after it.
      const $at = tr.doc.resolve(at);
      const before = $at.before($at.depth);
      const after = $at.after($at.depth);
      if (rnd(2) === 0 && tr.doc.childCount > 1) tr.delete(before, after);
      else tr.insert(after, sceneSchema.nodes.paragraph!.create(null, sceneSchema.text(phrase(rnd, 1 + rnd(30)))));
    }
  }
}

const describeAll = (node: PMNode, settings: CheckSettings) =>
  checkDoc(node, settings)
    .map((h) => `${h.from}-${h.to} ${h.className} ${h.title}`)
    .sort();

function shown(state: EditorState): string[] {
  return proseChecksKey
    .getState(state)!
    .decorations.find()
    .map((d) => {
      const attrs = (d as unknown as { type: { attrs: { class: string; title: string } } }).type.attrs;
      return `${d.from}-${d.to} ${attrs.class} ${attrs.title}`;
    })
    .sort();
}

describe("prose checks in the editor", () => {
  it.each([1, 2, 3, 4, 5, 6])("after random edits (seed %i) show exactly what a whole pass finds", (seed) => {
    const rnd = random(seed);
    const settings: CheckSettings = { repeats: true, long: seed % 3 !== 0, names };
    let state = EditorState.create({ doc: startDoc(rnd), plugins: [proseChecksPlugin(() => settings)] });
    expect(shown(state)).toEqual(describeAll(state.doc, settings));
    for (let step = 0; step < 150; step++) {
      const tr = state.tr;
      // Now and then several edits in one transaction, as a paste or an undo makes.
      const edits = rnd(5) === 0 ? 2 + rnd(3) : 1;
      for (let i = 0; i < edits; i++) {
        try {
          randomEdit(tr, rnd);
        } catch {
          // An edit that does not fit the schema here (a split at the top level): skip it.
        }
      }
      state = state.apply(tr);
      expect(shown(state), `seed ${seed}, step ${step}`).toEqual(describeAll(state.doc, settings));
    }
  });

  it("moves the marks on a selection change without computing them again", () => {
    const settings: CheckSettings = { repeats: true, long: true, names };
    const state = EditorState.create({ doc: readDoc(doc(p(t("lampa i lampa")))), plugins: [proseChecksPlugin(() => settings)] });
    const moved = state.apply(state.tr.setSelection(TextSelection.create(state.doc, 3)));
    expect(proseChecksKey.getState(moved)).toBe(proseChecksKey.getState(state));
    expect(shown(moved)).toHaveLength(2);
  });

  it("a refresh recomputes once the settings changed, and only then", () => {
    const settings: CheckSettings = { repeats: false, long: false, names };
    const state = EditorState.create({ doc: readDoc(doc(p(t("lampa i lampa")))), plugins: [proseChecksPlugin(() => ({ ...settings }))] });
    const refresh = (s: EditorState) => s.apply(s.tr.setMeta(proseChecksKey, { refresh: true }));
    expect(shown(state)).toEqual([]);
    const same = refresh(state);
    expect(proseChecksKey.getState(same)).toBe(proseChecksKey.getState(state));
    settings.repeats = true;
    const on = refresh(same);
    expect(on.doc).toBe(state.doc);
    expect(shown(on)).toEqual(["1-6 rep Powtórzenie: „lampa”", "9-14 rep Powtórzenie: „lampa”"]);
  });
});
