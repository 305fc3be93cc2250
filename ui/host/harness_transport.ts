// Test transport: runs the real host's dispatcher (build/kalamo-harness) in a
// child process and speaks its line protocol.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { createInterface } from "node:readline";
import { existsSync } from "node:fs";
import { fileURLToPath, URL as NodeURL } from "node:url";
import type { Transport } from "./transport";

// Node's own URL: under jsdom the global one resolves file URLs against a web origin.
export const harnessPath = fileURLToPath(new NodeURL("../../build/kalamo-harness", import.meta.url));

export interface Harness {
  transport: Transport;
  stop(): Promise<void>;
}

export function startHarness(env: Record<string, string>): Harness {
  if (!existsSync(harnessPath)) throw new Error(`Brak ${harnessPath}: najpierw make build`);
  const child: ChildProcessWithoutNullStreams = spawn(harnessPath, [], {
    env: { ...process.env, ...env },
    stdio: ["pipe", "pipe", "pipe"],
  });
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  let nextId = 1;
  createInterface({ input: child.stdout }).on("line", (line) => {
    const reply = JSON.parse(line) as { id: number; ok?: unknown; err?: string };
    const waiter = pending.get(reply.id);
    if (!waiter) return;
    pending.delete(reply.id);
    if (reply.err !== undefined) waiter.reject(reply.err);
    else waiter.resolve(reply.ok);
  });
  const exited = new Promise<void>((resolve) => child.on("exit", () => resolve()));
  const transport: Transport = (cmd, args) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      child.stdin.write(JSON.stringify({ id, cmd, args }) + "\n");
    });
  return {
    transport,
    async stop() {
      child.stdin.end();
      await exited;
    },
  };
}
