import { afterEach, describe, expect, test, vi } from "vitest";
import { runOffThread } from "./off_thread";
import { ImportReadError } from "./text_import_types";

type Behaviour = "throws" | "refused" | "answers" | "fails" | "crashes";

// A stand-in for the web view's Worker, acting out one way a worker can go.
function fakeWorker(behaviour: Behaviour) {
  const made: { terminated: boolean }[] = [];
  class FakeWorker {
    onmessage: ((e: { data: unknown }) => void) | null = null;
    onerror: ((e: { message: string; preventDefault(): void }) => void) | null = null;
    terminated = false;
    constructor() {
      if (behaviour === "throws") throw new Error("SecurityError");
      made.push(this);
    }
    postMessage(): void {
      const send = (data: unknown) => void setTimeout(() => this.onmessage?.({ data }), 0);
      const fail = (message: string) => void setTimeout(() => this.onerror?.({ message, preventDefault() {} }), 0);
      if (behaviour === "refused") {
        fail("");
        return;
      }
      send({ started: true });
      if (behaviour === "answers") send({ ok: true, value: "z wątku" });
      if (behaviour === "fails") send({ ok: false, message: "Nie znalazłem w pliku tekstu.", readError: true });
      if (behaviour === "crashes") fail("Out of memory");
    }
    terminate(): void {
      this.terminated = true;
    }
  }
  vi.stubGlobal("Worker", FakeWorker);
  return made;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

const bytes = () => new TextEncoder().encode("Zażółć");

describe("reading off the window's thread", () => {
  test("the worker's answer is the result, and the worker is ended", async () => {
    const made = fakeWorker("answers");
    await expect(runOffThread({ op: "decode", bytes: bytes() })).resolves.toBe("z wątku");
    expect(made[0].terminated).toBe(true);
  });

  test("the worker's Polish error arrives as a read error", async () => {
    fakeWorker("fails");
    const failure = runOffThread({ op: "decode", bytes: bytes() });
    await expect(failure).rejects.toBeInstanceOf(ImportReadError);
    await expect(failure).rejects.toThrow("Nie znalazłem w pliku tekstu.");
  });

  test.each<Behaviour>(["throws", "refused"])("a worker that cannot start (%s) leaves the work to this thread", async (behaviour) => {
    fakeWorker(behaviour);
    await expect(runOffThread({ op: "decode", bytes: bytes() })).resolves.toBe("Zażółć");
  });

  test("a worker that fails midway is not run again here", async () => {
    fakeWorker("crashes");
    await expect(runOffThread({ op: "decode", bytes: bytes() })).rejects.toThrow("Nie udało się odczytać pliku: Out of memory");
  });
});
