// Placeholder until the writing tools bar is built.
export function WritingToolsBar(_props: { docKeys: readonly string[] }) {
  return null;
}
