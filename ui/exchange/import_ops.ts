// The work of reading an import or sample file that needs no page: it runs in
// a worker so a long file never stops the window, or here when there is none.
import { docxRawText, docxToHtml, type Mammoth } from "./docx_reader";
import { parseTextFile } from "./parse_text";
import { decodeTextBytes } from "./text_decode";
import type { ImportResult } from "./text_import_types";

export type ImportOp =
  | { op: "text"; bytes: Uint8Array; markdown: boolean }
  | { op: "decode"; bytes: Uint8Array }
  | { op: "docxHtml"; bytes: Uint8Array }
  | { op: "docxRaw"; bytes: Uint8Array };

export interface ImportOpResults {
  text: ImportResult;
  decode: string;
  docxHtml: string;
  docxRaw: string;
}

export async function runImportOp(req: ImportOp, mammoth: () => Promise<Mammoth>): Promise<ImportOpResults[ImportOp["op"]]> {
  switch (req.op) {
    case "text":
      return parseTextFile(decodeTextBytes(req.bytes), req.markdown);
    case "decode":
      return decodeTextBytes(req.bytes);
    case "docxHtml":
      return docxToHtml(req.bytes, mammoth);
    case "docxRaw":
      return docxRawText(req.bytes, mammoth);
  }
}
