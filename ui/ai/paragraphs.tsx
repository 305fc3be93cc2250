// A long text drawn paragraph by paragraph. While an answer streams in only
// its last paragraph changes, so the web view lays out that one alone rather
// than the whole answer on every frame. Each part keeps its line breaks, the
// blank line after it included, so the text looks as one block would.

/** The text cut after each blank line ("\n\n"), nothing lost or added. */
export function paragraphParts(text: string): string[] {
  const parts: string[] = [];
  let from = 0;
  for (let at = text.indexOf("\n\n"); at >= 0; at = text.indexOf("\n\n", from)) {
    parts.push(text.slice(from, at + 2));
    from = at + 2;
  }
  if (from < text.length || parts.length === 0) parts.push(text.slice(from));
  return parts;
}

export function Paragraphs({ text }: { text: string }) {
  return (
    <>
      {paragraphParts(text).map((part, i) => (
        <div key={i}>{part}</div>
      ))}
    </>
  );
}
