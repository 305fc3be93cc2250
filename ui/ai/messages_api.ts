// One streamed request to the AI service's messages endpoint, and the reading
// of its answer. The request is exactly what the program promises to send
// (path, five headers, the body fields, no retries); the answer is complete
// only with its `message_stop` event — a stream that ends earlier was cut.
import { errorText } from "../data/errors";
import { AiError } from "./ai_error";
import { BAD_KEY_CHARS, isHeaderSafeKey, withoutKey } from "./api_key";
import type { Usage, UsageCounts } from "./costs";
import { EventStreamParser, type StreamEvent } from "./event_stream";

export const OFFICIAL_BASE_URL = "https://api.anthropic.com";
export const BILLING_CONSOLE_URL = "https://console.anthropic.com/settings/billing";

export const BAD_BASE_URL =
  "Adres serwera API jest nieprawidłowy — użyj https:// (http:// tylko dla serwera na tym komputerze).";
export const NO_CONNECTION = "Brak połączenia z serwerem Claude. Sprawdź internet.";
export const ABORTED = "Przerwano.";

const API_VERSION = "2023-06-01";
const MESSAGES_PATH = "/v1/messages?beta=true";
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/**
 * The address a request goes to. Plain http would send the key in clear, so
 * it is taken only for a server on this computer.
 */
export function messagesUrl(baseURL: string): string {
  const base = baseURL.trim() || OFFICIAL_BASE_URL;
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    throw new AiError("inne", BAD_BASE_URL);
  }
  const secure = url.protocol === "https:" && url.hostname !== "";
  const local = url.protocol === "http:" && LOOPBACK_HOSTS.has(url.hostname);
  if (!secure && !local) throw new AiError("inne", BAD_BASE_URL);
  return base.replace(/\/+$/, "") + MESSAGES_PATH;
}

export function requestHeaders(apiKey: string): Record<string, string> {
  return {
    "x-api-key": apiKey,
    "anthropic-version": API_VERSION,
    "anthropic-dangerous-direct-browser-access": "true",
    "content-type": "application/json",
    accept: "application/json",
  };
}

export interface MessagesBody {
  model: string;
  max_tokens: number;
  system: string;
  messages: unknown[];
  output_config: { effort: string; format?: { type: "json_schema"; schema: unknown } };
  stream: true;
}

/** What the stream has told about the answer so far. */
export interface MessageState {
  started: boolean;
  completed: boolean;
  model: string;
  blocks: Array<{ type: string; text: string }>;
  /** Every text delta so far, in arrival order. */
  running: string;
  stopReason: string | null;
  usage: Usage;
}

export function newMessageState(): MessageState {
  return { started: false, completed: false, model: "", blocks: [], running: "", stopReason: null, usage: {} };
}

/** The answer's text blocks, joined in order. */
export function answerText(state: MessageState): string {
  return state.blocks
    .filter((block) => block.type === "text")
    .map((block) => block.text)
    .join("");
}

/** A failure the service reported: an HTTP status, or an `error` event inside the stream (status null). */
export class ServiceError extends Error {
  constructor(
    readonly status: number | null,
    readonly errorText: string,
    readonly errorType: string | null = null,
  ) {
    super(errorText);
    this.name = "ServiceError";
  }
}

/** The connection failed, ended before the answer was complete, or stayed silent too long. */
class ConnectionLost extends Error {
  constructor() {
    super(NO_CONNECTION);
  }
}

function protocolError(detail: string): AiError {
  return new AiError("inne", `Serwer Claude przysłał nieprawidłową odpowiedź (${detail}).`);
}

/** "{status} " and the body's `message`, its compact JSON, or its raw text. */
export function httpErrorText(status: number, body: string): string {
  if (body === "") return `${status} status code (no body)`;
  try {
    const parsed: unknown = JSON.parse(body);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed) && "message" in parsed) {
      const message = (parsed as { message: unknown }).message;
      if (typeof message === "string") return `${status} ${message}`;
    }
    return `${status} ${JSON.stringify(parsed)}`;
  } catch {
    return `${status} ${body}`;
  }
}

const CREDIT = /credit|billing/i;

function noFunds(): AiError {
  return new AiError(
    "budzet",
    `Na koncie Anthropic skończyły się środki. Doładuj je w konsoli Anthropic (${BILLING_CONSOLE_URL}) i spróbuj ponownie.`,
  );
}

/** Any failure of sending or reading, as the AI error the author sees. */
export function toAiError(error: unknown, how: { aborted?: boolean; apiKey?: string | null } = {}): Error {
  if (error instanceof AiError) return error;
  if (how.aborted) return new AiError("anulowano", ABORTED);
  if (error instanceof ServiceError) {
    const text = error.errorText;
    switch (error.status) {
      case 401:
        return new AiError("klucz", "Klucz API jest nieprawidłowy albo wygasł. Sprawdź go w ustawieniach AI.");
      case 403:
        return new AiError("klucz", "Ten klucz API nie ma dostępu do wybranego modelu.");
      case 429:
        return new AiError("inne", "Za dużo zapytań naraz — spróbuj za minutę.");
      case 400:
        // An exhausted account is reported as a bad request.
        return CREDIT.test(text) ? noFunds() : new AiError("inne", "Serwer odrzucił zapytanie: " + text);
      case 529:
        return new AiError("inne", "Serwery Claude są chwilowo przeciążone — spróbuj za chwilę.");
    }
    if (error.status === 402 || CREDIT.test(text)) return noFunds();
    const status = error.status ?? error.errorType ?? "strumień";
    return new AiError("inne", `Błąd serwera Claude (${status}): ${text}`);
  }
  if (error instanceof ConnectionLost) return new AiError("siec", NO_CONNECTION);
  return new AiError("inne", withoutKey(errorText(error), how.apiKey ?? null));
}

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

function startUsage(usage: unknown): Usage {
  if (!isObject(usage)) return {};
  return { ...(usage as Usage) };
}

/**
 * Applies one event to the answer; true when the answer is complete. Counts
 * in `message_delta` are the message's totals so far, so they replace the
 * earlier ones and are never added.
 */
export function applyEvent(state: MessageState, event: StreamEvent, onText?: (whole: string) => void): boolean {
  let payload: unknown;
  try {
    payload = JSON.parse(event.data);
  } catch {
    throw protocolError(`dane zdarzenia ${event.event} nie są JSON`);
  }
  const data: Json = isObject(payload) ? payload : {};
  const name = event.event === "message" && typeof data.type === "string" ? data.type : event.event;
  if (name === "ping") return false;
  if (name === "error") {
    const inner = isObject(data.error) ? data.error : {};
    throw new ServiceError(null, JSON.stringify(payload), typeof inner.type === "string" ? inner.type : null);
  }
  if (name === "message_start") {
    if (state.started) throw protocolError("drugie message_start");
    const message = isObject(data.message) ? data.message : {};
    state.started = true;
    state.model = typeof message.model === "string" ? message.model : "";
    state.usage = startUsage(message.usage);
    if (Array.isArray(message.content)) {
      for (const block of message.content) if (isObject(block)) state.blocks.push(blockOf(block));
    }
    return false;
  }
  if (!state.started) throw protocolError(`${name} przed message_start`);
  switch (name) {
    case "content_block_start": {
      const index = num(data.index) ?? state.blocks.length;
      state.blocks[index] = blockOf(isObject(data.content_block) ? data.content_block : {});
      return false;
    }
    case "content_block_delta": {
      const delta = isObject(data.delta) ? data.delta : {};
      if (delta.type !== "text_delta" || typeof delta.text !== "string") return false;
      const index = num(data.index) ?? state.blocks.length - 1;
      const block = state.blocks[index] ?? (state.blocks[index] = { type: "text", text: "" });
      block.text += delta.text;
      state.running += delta.text;
      onText?.(state.running);
      return false;
    }
    case "message_delta": {
      const delta = isObject(data.delta) ? data.delta : {};
      if (typeof delta.stop_reason === "string") state.stopReason = delta.stop_reason;
      const usage = isObject(data.usage) ? data.usage : {};
      const next: Usage = { ...state.usage };
      const output = num(usage.output_tokens);
      if (output !== undefined) next.output_tokens = output;
      for (const key of ["input_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"] as const) {
        const value = num(usage[key]);
        if (value !== undefined) next[key] = value;
      }
      if (Array.isArray(usage.iterations)) next.iterations = usage.iterations.filter(isObject) as UsageCounts[];
      state.usage = next;
      return false;
    }
    case "message_stop":
      state.completed = true;
      return true;
    default:
      // content_block_stop, and events a newer service may add.
      return false;
  }
}

function blockOf(block: Json): { type: string; text: string } {
  return { type: typeof block.type === "string" ? block.type : "", text: typeof block.text === "string" ? block.text : "" };
}

export interface MessagesTransport {
  fetch: typeof fetch;
  /** How long to wait for the response to begin. */
  firstByteMs: number;
  /** How long the response may stay silent once it has begun. */
  idleMs: number;
}

const TEN_MINUTES = 600_000;

let transport: MessagesTransport = {
  fetch: (input, init) => globalThis.fetch(input, init),
  firstByteMs: TEN_MINUTES,
  idleMs: TEN_MINUTES,
};

/** Replaces parts of the transport (tests shorten the limits); returns what puts the old one back. */
export function setMessagesTransport(changes: Partial<MessagesTransport>): () => void {
  const before = transport;
  transport = { ...transport, ...changes };
  return () => {
    transport = before;
  };
}

export interface StreamRequest {
  baseURL: string;
  apiKey: string;
  body: MessagesBody;
  signal?: AbortSignal;
  onText?: (whole: string) => void;
}

/**
 * Sends the request and reads the answer into `state` until `message_stop`.
 * Fails with an AI error; `state` then holds what arrived before the failure
 * (its usage is what the service bills for).
 */
export async function streamMessage(req: StreamRequest, state: MessageState): Promise<void> {
  const url = messagesUrl(req.baseURL);
  // A header cannot carry other characters, and the run-time's complaint about one would quote the key.
  if (!isHeaderSafeKey(req.apiKey)) throw new AiError("klucz", BAD_KEY_CHARS);
  const { fetch: send, firstByteMs, idleMs } = transport;
  const controller = new AbortController();
  let timedOut = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const arm = (ms: number) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, ms);
  };
  const outer = req.signal;
  const onAbort = () => controller.abort();
  outer?.addEventListener("abort", onAbort);
  if (outer?.aborted) controller.abort();
  try {
    arm(firstByteMs);
    let response: Response;
    try {
      response = await send(url, {
        method: "POST",
        headers: requestHeaders(req.apiKey),
        body: JSON.stringify(req.body),
        signal: controller.signal,
      });
    } catch {
      throw new ConnectionLost();
    }
    arm(idleMs);
    if (!response.ok) {
      const body = await response.text().catch(() => "");
      throw new ServiceError(response.status, httpErrorText(response.status, body));
    }
    if (!response.body) throw new ConnectionLost();
    const reader = response.body.getReader();
    const parser = new EventStreamParser();
    try {
      for (;;) {
        let chunk: ReadableStreamReadResult<Uint8Array>;
        try {
          chunk = await reader.read();
        } catch {
          throw new ConnectionLost();
        }
        const events = chunk.done ? parser.end() : parser.push(chunk.value);
        if (!chunk.done) arm(idleMs);
        for (const event of events) if (applyEvent(state, event, req.onText)) return;
        if (chunk.done) throw new ConnectionLost();
      }
    } finally {
      reader.cancel().catch(() => undefined);
    }
  } catch (error) {
    const failure = toAiError(error, { aborted: outer?.aborted === true && !timedOut, apiKey: req.apiKey });
    // Whatever the service or the run-time put in a message, the key never reaches the screen.
    if (!failure.message.includes(req.apiKey)) throw failure;
    const message = withoutKey(failure.message, req.apiKey);
    throw failure instanceof AiError ? new AiError(failure.kind, message) : new Error(message);
  } finally {
    clearTimeout(timer);
    outer?.removeEventListener("abort", onAbort);
  }
}
