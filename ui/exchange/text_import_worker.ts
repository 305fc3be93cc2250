// The import reader's worker: one request in, one answer or Polish error out.
import { runImportOp, type ImportOp } from "./import_ops";
import { ImportReadError } from "./text_import_types";

self.onmessage = (event: MessageEvent<ImportOp>) => {
  runImportOp(event.data).then(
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
