// The highlight of the active comment's anchor: every text run marked with its
// id gets a decoration. The runs are looked up again only when the active
// comment changes or a step adds or removes marks; typing just maps them.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { AddMarkStep, RemoveMarkStep } from "@tiptap/pm/transform";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { appStore, getState } from "../data/app_state";
import { AI_COMMENT } from "../doc/ai_comment_mark";

export const ACTIVE_COMMENT_CLASS = "ai-comment-active";

interface Highlight {
  id: string | null;
  set: DecorationSet;
}

const key = new PluginKey<Highlight>("kalamoActiveComment");

function decorate(doc: PMNode, id: string | null): DecorationSet {
  if (id === null) return DecorationSet.empty;
  const found: Decoration[] = [];
  doc.descendants((node, pos) => {
    if (!node.isInline) return true;
    if (node.marks.some((m) => m.type.name === AI_COMMENT && m.attrs.id === id)) {
      found.push(Decoration.inline(pos, pos + node.nodeSize, { class: ACTIVE_COMMENT_CLASS, "data-active-comment": id }));
    }
    return false;
  });
  return found.length ? DecorationSet.create(doc, found) : DecorationSet.empty;
}

function changesMarks(tr: Transaction): boolean {
  return tr.steps.some((s) => s instanceof AddMarkStep || s instanceof RemoveMarkStep);
}

export function activeCommentPlugin(): Plugin<Highlight> {
  return new Plugin<Highlight>({
    key,
    state: {
      init: (_config, state) => {
        const id = getState().activeComment;
        return { id, set: decorate(state.doc, id) };
      },
      apply(tr, value, _old, state) {
        const next = tr.getMeta(key) as { id: string | null } | undefined;
        if (next && next.id !== value.id) return { id: next.id, set: decorate(state.doc, next.id) };
        if (!tr.docChanged || value.id === null) return value;
        if (changesMarks(tr)) return { id: value.id, set: decorate(state.doc, value.id) };
        return { id: value.id, set: value.set.map(tr.mapping, tr.doc) };
      },
    },
    props: {
      decorations: (state) => key.getState(state)?.set,
    },
    view(view) {
      const stop = appStore.subscribe((state, previous) => {
        if (state.activeComment === previous.activeComment || view.isDestroyed) return;
        view.dispatch(view.state.tr.setMeta(key, { id: state.activeComment }).setMeta("addToHistory", false));
      });
      return { destroy: stop };
    },
  });
}
