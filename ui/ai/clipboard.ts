// Copying a text for the author to paste elsewhere.

/**
 * Puts a text on the clipboard. The copy command goes first, while the
 * author's click still counts as the reason for it; the clipboard interface
 * (which the web view may refuse on the program's own pages) only after it
 * failed.
 */
export async function copyText(text: string): Promise<void> {
  if (copyCommand(text)) return;
  if (!navigator.clipboard) throw new Error(COPY_FAILED);
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    throw new Error(COPY_FAILED);
  }
}

const COPY_FAILED = "Nie udało się skopiować tekstu do schowka.";

function copyCommand(text: string): boolean {
  const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.top = "0";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  let done = false;
  try {
    done = document.execCommand("copy");
  } catch {
    done = false;
  }
  area.remove();
  focused?.focus();
  return done;
}
