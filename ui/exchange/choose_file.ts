// Asking the author for a file to read in the web view: the platform's own
// chooser, opened by a file input that lives only while it is asked.

export const CHOOSER_INPUT_CLASS = "file-chooser-input";

// The web view reads a file's bytes and decodes them in about half the time
// its File.text() takes on a long file.
async function textOf(file: File): Promise<string> {
  return new TextDecoder().decode(await file.arrayBuffer());
}

/**
 * The chosen file's text, or null when the chooser is closed without one.
 * The input stays in the page until then, hidden, so automation can fill it.
 */
export async function chooseFileText(accept: string): Promise<string | null> {
  const file = await chooseFile(accept);
  return file === null ? null : textOf(file);
}

/**
 * The chosen file itself (its name and bytes are read by the caller), or null
 * when the chooser is closed without one. accept lists extensions and MIME
 * types: the GTK chooser filters by type and knows some files only by one of them.
 */
export async function chooseFile(accept: string): Promise<File | null> {
  return (await pickFiles(accept, false))[0] ?? null;
}

/** Several chosen files at once, in the chooser's order; none when it is closed without any. */
export function chooseFiles(accept: string): Promise<File[]> {
  return pickFiles(accept, true);
}

function pickFiles(accept: string, multiple: boolean): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.multiple = multiple;
    input.className = CHOOSER_INPUT_CLASS;
    input.tabIndex = -1;
    input.setAttribute("aria-hidden", "true");
    input.style.display = "none";
    const done = () => input.remove();
    input.addEventListener("change", () => {
      const files = [...(input.files ?? [])];
      done();
      resolve(files);
    });
    // Without it a closed chooser would leave the caller waiting for ever.
    input.addEventListener("cancel", () => {
      done();
      resolve([]);
    });
    document.body.append(input);
    input.click();
  });
}
