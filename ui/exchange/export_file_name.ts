// The file name the save dialog proposes for an export.

export const UNNAMED_FILE = "powiesc";
/** The longest file name most Linux file systems take, in bytes. */
export const MAX_NAME_BYTES = 255;

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

/** The text cut to at most `bytes` bytes of UTF-8, never inside a character. */
export function cutToBytes(text: string, bytes: number): string {
  let out = "";
  let used = 0;
  for (const char of text) {
    const size = utf8Length(char);
    if (used + size > bytes) break;
    out += char;
    used += size;
  }
  return out;
}

/**
 * The project's name (or "powiesc"), for a part of the book followed by " - "
 * and its title, with the characters file systems and other programs refuse
 * replaced by "_", no leading dots (a hidden file), within 255 bytes with the
 * extension.
 */
export function proposedFileName(projectName: string, partTitle: string | null, extension: string): string {
  let base = projectName.trim() === "" ? UNNAMED_FILE : projectName;
  if (partTitle !== null) base += " - " + partTitle;
  base = base.replace(/[\\/:*?"<>|\u0000-\u001F\u007F]/g, "_").replace(/^\.+/, "");
  if (base.trim() === "") base = UNNAMED_FILE;
  const suffix = "." + extension;
  return cutToBytes(base, MAX_NAME_BYTES - utf8Length(suffix)) + suffix;
}
