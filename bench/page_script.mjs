// Scripts run in the app's page by the benchmarks: `frame` waits for the next
// frame and `until` for a condition, checked once a frame.
const PAGE = `const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const until = async (test) => { while (!test()) await frame(); };`;

/** Runs `body` in the page with the helpers above; a thrown error in the page fails here. */
export async function page(s, body) {
  const result = await s.run(`${PAGE}\n${body}`);
  if (result && typeof result === "object" && "__error" in result) throw new Error(result.__error);
  return result;
}
