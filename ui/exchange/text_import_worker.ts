// The import reader's worker: one request in, one answer or Polish error out.
// The reader is bundled in: a library chunk loaded from here would load this
// script again as its own dependency.
import * as mammothModule from "mammoth";
import { mammothOf } from "./docx_reader";
import { runImportOp, type ImportOp } from "./import_ops";
import { ImportReadError } from "./text_import_types";

self.onmessage = (event: MessageEvent<ImportOp>) => {
  runImportOp(event.data, () => Promise.resolve(mammothOf(mammothModule))).then(
    (value) => self.postMessage({ ok: true, value }),
    (error: unknown) =>
      self.postMessage({
        ok: false,
        message: error instanceof Error ? error.message : String(error),
        readError: error instanceof ImportReadError,
      }),
  );
};

// Tells the page the script runs, so a later failure is not taken for a refused start.
self.postMessage({ started: true });
