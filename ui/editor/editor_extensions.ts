// The editor built on the one schema of scene documents (sceneExtensions),
// with this program's behaviour on top: the "[[" pop-up that inserts
// mentions, mentions shown with their card's current name, Backspace that
// removes a mention whole, clicks on mentions and comment anchors, the
// highlight of the active comment, the placeholder of an empty document and,
// in editors of prose (not compact), the prose checks.
import { Extension, type Editor, type Extensions, type Range } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView, type NodeView } from "@tiptap/pm/view";
import { appStore, getState, setRightTab, setState } from "../data/app_state";
import { openCard } from "../data/cards";
import { reportError } from "../data/errors";
import { linkMention } from "../data/links";
import { setPrefs } from "../data/prefs";
import { AI_COMMENT } from "../doc/ai_comment_mark";
import { mentionText } from "../doc/doc_text";
import { activeCommentPlugin } from "./active_comment";
import { mentionCandidates, type MentionCandidate } from "./mention_candidates";
import { mentionPopup } from "./mention_popup";
import { ProseChecks } from "./prose_checks";
import { sceneExtensions } from "../doc/schema";

export const MENTION_TRIGGER = "[[";
/** What every mention written by this program stores as its trigger, whatever the author typed. */
export const STORED_MENTION_CHAR = "@";
export const MENTION_TOOLTIP = "Ctrl+klik otwiera kartę";

/** Whether a document key names the current text of a scene (not a variant, not a card). */
export function isSceneKey(docKey: string): boolean {
  return !docKey.includes(":");
}

/** Replaces the "[[" run by a mention of the card and one space; in a scene, links the scene to the card. */
export function insertMention(editor: Editor, range: Range, card: MentionCandidate, docKey: string): void {
  const nodeAfter = editor.state.selection.$to.nodeAfter;
  const to = nodeAfter?.text?.startsWith(" ") ? range.to + 1 : range.to;
  editor
    .chain()
    .focus()
    .insertContentAt({ from: range.from, to }, [
      { type: "mention", attrs: { id: card.id, label: card.name, mentionSuggestionChar: STORED_MENTION_CHAR } },
      { type: "text", text: " " },
    ])
    .run();
  if (isSceneKey(docKey)) linkMention(docKey, card.id).catch(reportError);
}

/** A mention as a span that shows its card's name now, faint and struck through when the card is gone. */
class MentionView implements NodeView {
  dom: HTMLElement;
  private node: PMNode;
  private stop: () => void;

  constructor(node: PMNode) {
    this.node = node;
    this.dom = document.createElement("span");
    this.dom.setAttribute("contenteditable", "false");
    this.dom.setAttribute("data-type", "mention");
    this.dom.title = MENTION_TOOLTIP;
    this.draw();
    this.stop = appStore.subscribe((state, previous) => {
      if (state.entities !== previous.entities) this.draw();
    });
  }

  private draw(): void {
    const entities = getState().entities;
    const id = this.node.attrs.id as unknown;
    const card = typeof id === "string" && Object.hasOwn(entities, id) ? entities[id] : undefined;
    this.dom.className = card && card.deletedAt === null ? "mention" : "mention missing";
    this.dom.textContent = mentionText(this.node.attrs, entities);
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.draw();
    return true;
  }

  ignoreMutation(): boolean {
    return true;
  }

  destroy(): void {
    this.stop();
  }
}

/** The id of the first comment anchor at a position whose comment is open, if any. */
function openCommentAt(view: EditorView, pos: number): string | null {
  const $pos = view.state.doc.resolve(pos);
  const marks = [...(view.state.doc.nodeAt(pos)?.marks ?? []), ...($pos.nodeBefore?.marks ?? [])];
  const first = marks.find((m) => m.type.name === AI_COMMENT);
  if (!first) return null;
  const id = first.attrs.id as unknown;
  const comment = typeof id === "string" ? getState().comments[id] : undefined;
  return comment && comment.status === "open" ? comment.id : null;
}

function clickPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey("kalamoClicks"),
    props: {
      nodeViews: { mention: (node) => new MentionView(node) },
      handleClickOn(_view, _pos, node, _nodePos, event) {
        if (node.type.name !== "mention" || !(event.ctrlKey || event.metaKey)) return false;
        const id = node.attrs.id as unknown;
        // A card deleted for ever has nothing to open; the click only places the caret.
        if (typeof id !== "string" || !Object.hasOwn(getState().entities, id)) return false;
        openCard(id).catch(reportError);
        return true;
      },
      handleClick(view, pos) {
        const id = openCommentAt(view, pos);
        if (id) {
          setState({ activeComment: id });
          setRightTab("uwagi");
          setPrefs({ showRight: true });
        }
        return false;
      },
    },
  });
}

function placeholderPlugin(editor: Editor, text: string): Plugin {
  return new Plugin({
    key: new PluginKey("kalamoPlaceholder"),
    props: {
      decorations(state) {
        const { doc } = state;
        const first = doc.firstChild;
        const empty = doc.childCount === 1 && first?.type.name === "paragraph" && first.content.size === 0;
        if (!empty || !editor.isEditable || text === "") return null;
        return DecorationSet.create(doc, [
          Decoration.node(0, first.nodeSize, { class: "is-editor-empty", "data-placeholder": text }),
        ]);
      },
    },
  });
}

export interface EditorSetup {
  docKey: string;
  placeholder: string;
  /** Only editors of prose (scene texts and their versions) check it; card texts and still views do not. */
  proseChecks?: boolean;
}

/** The extensions of an editor for one document. */
export function editorExtensions({ docKey, placeholder, proseChecks = false }: EditorSetup): Extensions {
  const behaviour = Extension.create({
    name: "kalamoBehaviour",
    addProseMirrorPlugins() {
      return [clickPlugin(), placeholderPlugin(this.editor, placeholder), activeCommentPlugin()];
    },
  });
  return [
    ...sceneExtensions({
      mention: {
        deleteTriggerWithBackspace: true,
        suggestion: {
          char: MENTION_TRIGGER,
          allowSpaces: true,
          allowedPrefixes: [" "],
          items: ({ query }) => mentionCandidates(getState().entities, query),
          command: ({ editor, range, props }) => insertMention(editor, range, props as MentionCandidate, docKey),
          render: mentionPopup,
        },
      },
    }),
    behaviour,
    ...(proseChecks ? [ProseChecks] : []),
  ];
}
