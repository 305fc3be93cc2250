// A stored document shown read-only with the editor's schema and display:
// compact in the preview tab, full size in the revision history.
import { Editor } from "@tiptap/core";
import { useEffect, useRef } from "react";
import type { DocJSON } from "../doc/doc";
import { editorExtensions } from "./editor_extensions";

export function DocView({ doc, compact = false }: { doc: DocJSON; compact?: boolean }) {
  const mount = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!mount.current) return;
    const editor = new Editor({
      element: mount.current,
      extensions: editorExtensions({ docKey: "view:", placeholder: "" }),
      content: doc,
      editable: false,
      editorProps: { attributes: { class: compact ? "doc compact" : "doc" } },
    });
    return () => editor.destroy();
  }, [doc, compact]);
  return <div ref={mount} className={compact ? "doc-view compact" : "doc-view"} />;
}
