// How a host command travels: in the app through the web view's message
// handler, in tests through kalamo-harness. Either way a call resolves with
// the command's value or rejects with the bare error text.

export type Transport = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

type Reply = { ok: unknown } | { err: string };

interface ReplyHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
    __kalamoCloseRequested?: () => void;
  }
}

export function settle(reply: Reply): unknown {
  if ("err" in reply) throw reply.err;
  return reply.ok;
}

export function messageHandler(name: string): ReplyHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.[name];
}

// Sends JSON text and parses the reply text: strings cross the bridge far
// faster than structured values.
export async function postJson(handler: ReplyHandler, message: unknown): Promise<unknown> {
  const text = await handler.postMessage(JSON.stringify(message));
  return settle(JSON.parse(String(text)) as Reply);
}

const webViewTransport: Transport = (cmd, args) => {
  const handler = messageHandler("kalamo");
  if (!handler) return Promise.reject("Brak połączenia z aplikacją Kalamo");
  return postJson(handler, { cmd, args });
};

let current: Transport = webViewTransport;

export function setTransport(transport: Transport): void {
  current = transport;
}

export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return current(cmd, args) as Promise<T>;
}
