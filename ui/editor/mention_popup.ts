// The "[[" pop-up: a list of cards under the caret, driven by the editor's
// suggestion plugin. Plain DOM on the document's body, placed in window
// coordinates.
import type { SuggestionKeyDownProps, SuggestionProps } from "@tiptap/suggestion";
import { mentionPopupPlace, type MentionCandidate } from "./mention_candidates";

export const NO_CANDIDATES = "Brak pasujących postaci, miejsc i notatek";

type Props = SuggestionProps<MentionCandidate, MentionCandidate>;

export interface MentionPopup {
  onStart(props: Props): void;
  onUpdate(props: Props): void;
  onKeyDown(props: SuggestionKeyDownProps): boolean;
  onExit(): void;
}

function caretBox(props: Props): { left: number; top: number; bottom: number } {
  try {
    const coords = props.editor.view.coordsAtPos(props.editor.state.selection.from);
    return { left: coords.left, top: coords.top, bottom: coords.bottom };
  } catch {
    // No layout to ask (a document without a window of its own).
    return { left: 0, top: 0, bottom: 0 };
  }
}

export function mentionPopup(): MentionPopup {
  let element: HTMLDivElement | null = null;
  let items: MentionCandidate[] = [];
  let highlight = 0;
  let current: Props | null = null;

  const pick = (index: number) => {
    const item = items[index];
    if (item && current) current.command(item);
  };

  const draw = () => {
    if (!element) return;
    element.replaceChildren();
    if (items.length === 0) {
      const empty = document.createElement("div");
      empty.className = "picker-empty faint";
      empty.textContent = NO_CANDIDATES;
      element.append(empty);
      return;
    }
    items.forEach((item, i) => {
      const row = document.createElement("div");
      row.className = i === highlight ? "picker-item active" : "picker-item";
      row.setAttribute("role", "option");
      row.setAttribute("aria-selected", String(i === highlight));
      const kind = document.createElement("span");
      kind.className = "faint";
      kind.textContent = ` · ${item.kindLabel}`;
      row.append(item.name, kind);
      // Pressing the button picks at once and leaves the focus in the text.
      row.addEventListener("mousedown", (e) => {
        e.preventDefault();
        pick(i);
      });
      element!.append(row);
    });
    element.children[highlight]?.scrollIntoView?.({ block: "nearest" });
  };

  const place = (props: Props) => {
    if (!element) return;
    const view = props.editor.view.dom.ownerDocument.defaultView;
    const { left, top } = mentionPopupPlace(caretBox(props), view?.innerWidth ?? 1024, view?.innerHeight ?? 768);
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
  };

  const update = (props: Props) => {
    current = props;
    items = props.items;
    highlight = Math.max(0, Math.min(highlight, items.length - 1));
    draw();
    place(props);
  };

  return {
    onStart(props) {
      element = props.editor.view.dom.ownerDocument.createElement("div");
      element.className = "picker-drop mention-drop";
      element.setAttribute("role", "listbox");
      props.editor.view.dom.ownerDocument.body.append(element);
      highlight = 0;
      update(props);
    },
    onUpdate: update,
    onKeyDown({ event }) {
      if (!element) return false;
      switch (event.key) {
        case "ArrowDown":
        case "ArrowUp":
          highlight = Math.max(0, Math.min(items.length - 1, highlight + (event.key === "ArrowDown" ? 1 : -1)));
          draw();
          return true;
        case "Enter":
        case "Tab":
          // With nothing to pick the key is spent here, not on the text.
          pick(highlight);
          return true;
        default:
          return false;
      }
    },
    onExit() {
      element?.remove();
      element = null;
      current = null;
      items = [];
    },
  };
}
