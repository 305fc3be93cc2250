// Runs an import reading step in a worker of its own, ended after its answer;
// where workers cannot start (tests, a refused script) it runs here instead.
import type { ImportOp, ImportOpResults } from "./import_ops";
import { ImportReadError } from "./text_import_types";

type OpOf<K extends ImportOp["op"]> = Extract<ImportOp, { op: K }>;

type Message = { started: true } | { ok: true; value: unknown } | { ok: false; message: string; readError: boolean };

async function here<K extends ImportOp["op"]>(req: OpOf<K>): Promise<ImportOpResults[K]> {
  const [{ runImportOp }, { mammothOf }] = await Promise.all([import("./import_ops"), import("./docx_reader")]);
  const reader = () => import("mammoth").then(mammothOf);
  return (await runImportOp(req as ImportOp, reader)) as ImportOpResults[K];
}

export function runOffThread<K extends ImportOp["op"]>(req: OpOf<K>): Promise<ImportOpResults[K]> {
  if (typeof Worker === "undefined") return here(req);
  let worker: Worker;
  try {
    worker = new Worker(new URL("./text_import_worker.ts", import.meta.url), { type: "module" });
  } catch {
    return here(req);
  }
  return new Promise<ImportOpResults[K]>((resolve, reject) => {
    let started = false;
    worker.onmessage = (event: MessageEvent<Message>) => {
      const message = event.data;
      if ("started" in message) {
        started = true;
        return;
      }
      worker.terminate();
      if (message.ok) resolve(message.value as ImportOpResults[K]);
      else reject(message.readError ? new ImportReadError(message.message) : new Error(message.message));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      if (!started) here(req).then(resolve, reject);
      else reject(new ImportReadError(`Nie udało się odczytać pliku: ${event.message || "błąd czytnika"}`));
    };
    // Copied, not handed over: a worker that never starts leaves the bytes to this thread.
    worker.postMessage(req);
  });
}
