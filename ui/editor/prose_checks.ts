// The prose checks in an editor: the highlights of repeated words and long
// sentences as decorations, kept up to date as the author types. A keystroke
// rescans only the blocks it touched and redoes the repetitions only within
// the window around them; everything else is moved with the text. The
// toggles, a renamed card or a refresh redo the whole document once.
import { Extension, type Editor } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { appStore, getState } from "../data/app_state";
import { prefsStore } from "../data/prefs";
import {
  LONG_CLASS,
  REPEAT_CLASS,
  REPEAT_WINDOW,
  checkDoc,
  firstBlockWith,
  longHighlights,
  nameRules,
  placeBlocks,
  repeatHighlights,
  sameSettings,
  type CheckSettings,
  type Highlight,
} from "../doc/prose_check";

interface ChecksState {
  settings: CheckSettings;
  decorations: DecorationSet;
}

export const proseChecksKey = new PluginKey<ChecksState>("kalamoProseChecks");

/** The switches from the preferences and the names of the open project's cards. */
export function currentSettings(): CheckSettings {
  const { checkRepeats, checkLong } = prefsStore.getState();
  return { repeats: checkRepeats, long: checkLong, names: nameRules(getState().entities) };
}

interface CheckSpec {
  check: Highlight["className"];
  title: string;
}

function decoration(h: Highlight): Decoration {
  const spec: CheckSpec = { check: h.className, title: h.title };
  return Decoration.inline(h.from, h.to, { class: h.className, title: h.title }, spec);
}

const sameKey = (from: number, to: number, title: string) => `${from}:${to}:${title}`;

function fullPass(doc: PMNode, settings: CheckSettings): DecorationSet {
  const found = checkDoc(doc, settings);
  return found.length === 0 ? DecorationSet.empty : DecorationSet.create(doc, found.map(decoration));
}

/** The stretch of the new document the transaction's steps replaced, or null when they replaced nothing. */
function changedRange(tr: Transaction): { from: number; to: number } | null {
  const maps = tr.mapping.maps;
  let from = Infinity;
  let to = -Infinity;
  maps.forEach((map, i) => {
    map.forEach((_oldFrom, _oldTo, newFrom, newTo) => {
      let a = newFrom;
      let b = newTo;
      for (let j = i + 1; j < maps.length; j++) {
        a = maps[j]!.map(a, -1);
        b = maps[j]!.map(b, 1);
      }
      from = Math.min(from, a, b);
      to = Math.max(to, a, b);
    });
  });
  return from <= to ? { from, to } : null;
}

/**
 * Makes one check's decorations lying wholly within [from, to] those of
 * `fresh`, touching only those that differ: a keystroke mostly leaves the
 * marks around it as they were, and every removal or addition costs a walk
 * over the document's decorated blocks.
 */
function replaceWithin(set: DecorationSet, doc: PMNode, check: CheckSpec["check"], from: number, to: number, fresh: readonly Highlight[]): DecorationSet {
  const old = new Map<string, Decoration>();
  for (const d of set.find(from, to, (spec: CheckSpec) => spec.check === check)) {
    if (d.from >= from && d.to <= to) old.set(sameKey(d.from, d.to, (d.spec as CheckSpec).title), d);
  }
  const added: Decoration[] = [];
  for (const h of fresh) {
    const key = sameKey(h.from, h.to, h.title);
    if (old.has(key)) old.delete(key);
    else added.push(decoration(h));
  }
  if (old.size > 0) set = set.remove([...old.values()]);
  return added.length > 0 ? set.add(doc, added) : set;
}

/**
 * The decorations after a change of the document: those of untouched blocks
 * moved, those of the touched blocks (and, for repetitions, of the blocks
 * within the window around them) computed afresh.
 */
function update(tr: Transaction, previous: DecorationSet, settings: CheckSettings): DecorationSet {
  let set = previous.map(tr.mapping, tr.doc);
  const changed = changedRange(tr);
  if (!changed) return set;
  const blocks = placeBlocks(tr.doc);
  if (blocks.length === 0) return set;
  // The blocks the change touches and one more on either side: a change
  // between blocks (a list item deleted) touches none of them.
  let first = 0;
  while (first < blocks.length && blocks[first]!.end < changed.from) first++;
  let last = first - 1;
  while (last + 1 < blocks.length && blocks[last + 1]!.pos <= changed.to) last++;
  first = Math.max(0, first - 1);
  last = Math.min(blocks.length - 1, last + 1);
  if (settings.long) {
    const fresh: Highlight[] = [];
    for (let b = first; b <= last; b++) fresh.push(...longHighlights(blocks[b]!));
    set = replaceWithin(set, tr.doc, LONG_CLASS, blocks[first]!.pos, blocks[last]!.end, fresh);
  }

  if (settings.repeats) {
    const fromWord = blocks[first]!.firstWord - REPEAT_WINDOW;
    const toWord = blocks[last]!.firstWord + blocks[last]!.scan.words + REPEAT_WINDOW;
    // Whole blocks: those holding a word within the window of the change.
    const a = Math.min(first, firstBlockWith(blocks, Math.max(0, fromWord)));
    let z = last;
    while (z + 1 < blocks.length && blocks[z + 1]!.firstWord < toWord) z++;
    const end = blocks[z]!.firstWord + blocks[z]!.scan.words;
    const fresh = repeatHighlights(blocks, settings.names, blocks[a]!.firstWord, end);
    set = replaceWithin(set, tr.doc, REPEAT_CLASS, blocks[a]!.pos, blocks[z]!.end, fresh);
  }
  return set;
}

/**
 * The checks as a plugin; `settings` is read when the editor opens and at
 * every refresh. A refresh with the settings already in force keeps the
 * highlights as they are: they follow from the document and the settings.
 */
export function proseChecksPlugin(settings: () => CheckSettings = currentSettings): Plugin<ChecksState> {
  return new Plugin<ChecksState>({
    key: proseChecksKey,
    state: {
      init(_config, state: EditorState) {
        const now = settings();
        return { settings: now, decorations: fullPass(state.doc, now) };
      },
      apply(tr, value) {
        if (tr.getMeta(proseChecksKey)?.refresh) {
          const now = settings();
          if (!sameSettings(now, value.settings)) return { settings: now, decorations: fullPass(tr.doc, now) };
        }
        if (!tr.docChanged) return value;
        if (!value.settings.repeats && !value.settings.long) return value;
        return { settings: value.settings, decorations: update(tr, value.decorations, value.settings) };
      },
    },
    props: {
      decorations(state) {
        return proseChecksKey.getState(state)?.decorations ?? null;
      },
    },
    view(view) {
      // A toggle or a renamed card reaches every open editor, also those no toggle refreshed.
      const follow = () => {
        const value = proseChecksKey.getState(view.state);
        if (value && !sameSettings(settings(), value.settings)) view.dispatch(refreshTransaction(view.state));
      };
      const stopPrefs = prefsStore.subscribe((p, before) => {
        if (p.checkRepeats !== before.checkRepeats || p.checkLong !== before.checkLong) follow();
      });
      const stopCards = appStore.subscribe((s, before) => {
        if (s.entities !== before.entities) follow();
      });
      return {
        destroy() {
          stopPrefs();
          stopCards();
        },
      };
    },
  });
}

function refreshTransaction(state: EditorState): Transaction {
  return state.tr.setMeta(proseChecksKey, { refresh: true }).setMeta("addToHistory", false);
}

/** Makes every given editor run its checks again; editors without them are left alone. */
export function refreshChecks(editors: readonly Editor[]): void {
  for (const editor of editors) {
    if (editor.isDestroyed || !proseChecksKey.getState(editor.state)) continue;
    editor.view.dispatch(refreshTransaction(editor.state));
  }
}

export const ProseChecks = Extension.create({
  name: "kalamoProseChecks",
  addProseMirrorPlugins() {
    return [proseChecksPlugin()];
  },
});
