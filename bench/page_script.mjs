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

/**
 * Page script: the manuscript view scrolled to its end and the caret put at
 * the end of its last editor, once that one is built; declares `last`.
 */
export const CARET_AT_END = `const pane = document.querySelector(".centre");
  pane.scrollTop = pane.scrollHeight;
  await until(() => [...document.querySelectorAll(".manuscript .doc")].pop().classList.contains("ProseMirror"));
  const editors = document.querySelectorAll(".manuscript .ProseMirror");
  const last = editors[editors.length - 1];
  last.focus();
  const range = document.createRange();
  range.selectNodeContents(last);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  await frame();`;

/**
 * Page script: the characters from..to-1 of text (repeated) typed into `last`;
 * declares `handled`, each key's time to the edited text laid out, and
 * `frames`, the intervals between frames meanwhile.
 */
export const typeKeys = (text, from, to) => `const handled = [], frames = [];
  let before = performance.now();
  const text = ${JSON.stringify(text)};
  for (let i = ${from}; i < ${to}; i++) {
    const t0 = performance.now();
    document.execCommand("insertText", false, text[i % text.length]);
    await Promise.resolve();
    last.getBoundingClientRect();
    document.body.offsetHeight;
    handled.push(performance.now() - t0);
    await frame();
    const now = performance.now();
    frames.push(now - before);
    before = now;
  }`;
