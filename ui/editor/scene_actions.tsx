// Placeholder until split and merge are built.
export function SceneActions(_props: { sceneId: string }) {
  return null;
}
