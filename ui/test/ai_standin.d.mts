// Types of the stand-in AI service (ai_standin.mjs).
import type { IncomingHttpHeaders } from "node:http";

export interface StandinEvent {
  event: string;
  data: unknown;
}

export interface StreamAnswer {
  kind: "stream";
  events: StandinEvent[];
  crlf: boolean;
  split: boolean;
  delayMs: number;
  pauseMs: number;
  gateAfter: number | null;
  end: "close" | "reset" | "stall";
}

export interface HttpAnswer {
  kind: "http";
  status: number;
  text: string;
  json: boolean;
  delayMs?: number;
}

export type Answer = StreamAnswer | HttpAnswer;

export interface UsageCounts {
  model?: string | null;
  input_tokens?: number;
  output_tokens?: number;
  cache_read_input_tokens?: number;
  cache_creation_input_tokens?: number;
  [key: string]: unknown;
}

export interface DeliveryOptions {
  /** Line ends CRLF instead of LF. */
  crlf?: boolean;
  /** Every event in two writes, cut inside a two-byte letter when it has one. */
  split?: boolean;
  /** Milliseconds before the first byte. */
  delayMs?: number;
  /** Milliseconds between events. */
  pauseMs?: number;
  /** Stop after this many events until `release()`. */
  gateAfter?: number;
  end?: "close" | "reset" | "stall";
}

export interface TextAnswerOptions extends DeliveryOptions {
  model?: string;
  /** The final totals (sent in message_delta). */
  usage?: UsageCounts;
  /** What message_start reports. */
  startUsage?: UsageCounts;
  iterations?: UsageCounts[];
  stopReason?: string;
  deltas?: number | string[];
  pings?: boolean;
  thinking?: boolean;
}

export interface RecordedPost {
  path: string;
  headers: IncomingHttpHeaders;
  /** The parsed JSON body, or the raw text when it is not JSON. */
  body: any;
  raw: string;
  /** Date.now() when the request arrived, and when its answer ended or the client went away (null before). */
  at: number;
  closedAt: number | null;
}

export interface Standin {
  url: string;
  posts: RecordedPost[];
  preflights: Array<{ path: string; headers: IncomingHttpHeaders }>;
  script(...answers: Answer[]): void;
  pending(): number;
  /** Answers every request the script leaves unanswered by fn(post, index). */
  respond(fn: ((post: RecordedPost, index: number) => Answer | null | undefined) | null): void;
  atGate(): Promise<void>;
  release(): void;
  close(): Promise<void>;
}

export function startStandin(): Promise<Standin>;
export function errorBody(status: number, message?: string, type?: string): { type: "error"; error: { type: string; message: string } };
export function textAnswer(text: string, options?: TextAnswerOptions): StreamAnswer;
export function jsonAnswer(value: unknown, options?: TextAnswerOptions): StreamAnswer;
export function eventsAnswer(events: StandinEvent[], options?: DeliveryOptions): StreamAnswer;
export function httpError(status: number, body?: unknown): HttpAnswer;
export function errorEvent(type?: string, message?: string, options?: TextAnswerOptions): StreamAnswer;
export function dropAfter(answer: StreamAnswer, count: number, options?: { reset?: boolean }): StreamAnswer;
export function stall(answer?: StreamAnswer, count?: number): StreamAnswer;
export function slowStart<A extends Answer>(answer: A, ms: number): A;
