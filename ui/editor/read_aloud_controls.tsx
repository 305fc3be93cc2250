// Placeholder until reading aloud is built.
export function ReadAloudControls(_props: { docKeys: readonly string[] }) {
  return null;
}
