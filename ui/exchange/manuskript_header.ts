// The text files of a Manuskript project: header lines "key: value" (a value
// may go on in lines indented by four spaces), an empty line, then the body.
// Read as the program that wrote them reads them.

export interface HeaderFile {
  /** Header entries in file order; a key may repeat (characters' own fields). */
  meta: Array<[string, string]>;
  body: string;
}

const HEADER_LINE = /^([^\s].*?):\s*(.*)$/;

export function parseHeaderFile(text: string): HeaderFile {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  const meta: Array<[string, string]> = [];
  let key = "";
  let value = "";
  const commit = () => {
    // Keys with ":" are written with "_.._"; an empty key as "None".
    if (key) meta.push([key === "None" ? "" : key.replaceAll("_.._", ":"), value]);
    key = "";
    value = "";
  };
  let i = 0;
  for (; i < lines.length; i++) {
    const line = lines[i]!;
    const header = HEADER_LINE.exec(line);
    if (header) {
      commit();
      key = header[1]!;
      value = header[2]!;
    } else if (line.startsWith("    ")) {
      value += "\n" + line.trim();
    } else if (line === "") {
      commit();
      i++;
      break;
    }
  }
  if (i >= lines.length && key) commit();
  const body = lines.slice(i);
  // Files are written with two empty lines after the header.
  if (body.length > 0 && body[0] === "") body.shift();
  return { meta, body: body.join("\n") };
}

/** The last value of a key, as a lookup by key sees the header; "" when missing. */
export function headerValue(file: HeaderFile, key: string): string {
  for (let i = file.meta.length - 1; i >= 0; i--) if (file.meta[i]![0] === key) return file.meta[i]![1];
  return "";
}
