// The one way every AI feature talks to the service. Around the request it
// keeps the author's money safe, in a fixed order: the master switch, the
// key, the monthly limit, the author's yes to the estimate, a hold on the
// budget while the answer streams; afterwards the cost is counted before
// anything else, recorded in the project, and the answer is dropped when the
// project changed while it ran.
import { aiSettings, addSpending, DEFAULT_AI_MODEL, monthKey, monthSpent, type AiSettings } from "../data/ai_settings";
import { newId, now } from "../data/ids";
import { projectToken } from "../data/project_token";
import { host } from "../host/api";
import { confirmDialog } from "../host/dialogs";
import { errorText } from "../data/errors";
import { AiError } from "./ai_error";
import { readApiKey } from "./api_key";
import { costText, effortOf, estimateAmount, priceUsage, reservationAmount, reserveBudget, type TaskId } from "./costs";
import { answerText, messagesUrl, newMessageState, streamMessage, type MessageState, type MessagesBody } from "./messages_api";

export { AiError, type AiErrorKind } from "./ai_error";

export interface TextBlock {
  type: "text";
  text: string;
  cache_control?: { type: "ephemeral" };
}

export interface AiMessage {
  role: "user" | "assistant";
  content: string | TextBlock[];
}

export interface AiRequest {
  task: TaskId;
  system: string;
  messages: AiMessage[];
  /** The caller's guess of the answer's length in tokens. */
  expectedOutput: number;
  /** Upper bound of max_tokens (16 000 when absent). */
  maxTokens?: number;
  /** A JSON schema the answer must follow. */
  schema?: unknown;
  /** Set inside an operation the author already confirmed as a whole. */
  skipConfirm?: boolean;
  /** The scene the call is about, for the usage record. */
  refId?: string | null;
  /** Receives the whole answer text so far after every piece of it. */
  onText?: (whole: string) => void;
  signal?: AbortSignal;
}

export interface AiResult {
  text: string;
  costUsd: number;
  truncated: boolean;
  model: string;
}

const DEFAULT_MAX_TOKENS = 16_000;

export function maxTokensFor(req: Pick<AiRequest, "expectedOutput" | "maxTokens">): number {
  const bound = req.maxTokens ?? DEFAULT_MAX_TOKENS;
  return Math.min(bound, Math.max(256, Math.ceil(1.5 * req.expectedOutput) + 256));
}

function modelFor(settings: AiSettings, task: string): string {
  return settings.models[task] ?? DEFAULT_AI_MODEL;
}

/** The model a task's calls use now. */
export function taskModel(task: TaskId): string {
  return modelFor(aiSettings(), task);
}

/** The estimated cost of a request at the model its task uses now; nothing is sent. */
export function estimateCost(req: Pick<AiRequest, "task" | "system" | "messages" | "expectedOutput">): number {
  return estimateAmount(modelFor(aiSettings(), req.task), req);
}

const PROJECT_CHANGED = "Projekt został zmieniony. Wynik AI nie został do niego dopisany.";

export async function aiCall(req: AiRequest): Promise<AiResult> {
  try {
    return await call(req);
  } catch (error) {
    // The host rejects with bare texts; features get errors with a message.
    throw error instanceof Error ? error : new Error(errorText(error));
  }
}

async function call(req: AiRequest): Promise<AiResult> {
  const settings = aiSettings();
  if (!settings.enabled) throw new AiError("inne", "Funkcje AI są wyłączone w ustawieniach.");
  const token = projectToken();
  const maxTokens = maxTokensFor(req);
  const apiKey = await readApiKey();
  if (!apiKey) throw new AiError("klucz", "Nie ustawiono klucza API Claude. Wpisz go w ustawieniach AI (⚙ w panelu AI).");
  // A bad address is refused before the author is asked to pay for anything.
  messagesUrl(settings.baseURL);
  const model = modelFor(settings, req.task);
  const estimate = estimateAmount(model, req);
  const limit = aiSettings().monthlyLimit;
  const spent = monthSpent();
  if (limit > 0 && spent + estimate > limit) {
    throw new AiError(
      "budzet",
      `Ta operacja (ok. ${costText(estimate)}) przekroczyłaby miesięczny limit ${costText(limit)} — w tym miesiącu wydano już ${costText(spent)}. Limit zmienisz w ustawieniach AI.`,
    );
  }
  if (!req.skipConfirm) {
    const yes = await confirmDialog(`Ta operacja może kosztować około ${costText(estimate)} (szacunek). Kontynuować?`, {
      kind: "info",
      title: "Koszt operacji AI",
      okLabel: "Tak, wyślij",
      cancelLabel: "Anuluj",
    });
    if (!yes) throw new AiError("anulowano", "Anulowano.");
  }
  const current = aiSettings();
  if (!current.enabled) throw new AiError("inne", "Funkcje AI są wyłączone.");
  if (projectToken() !== token) throw new AiError("anulowano", "Projekt zmienił się przed wysłaniem zapytania.");
  const month = monthKey();
  const release = reserveBudget(month, reservationAmount(model, req, maxTokens), current.monthlyLimit, monthSpent());
  if (!release) {
    throw new AiError(
      "budzet",
      "Brak wolnego budżetu na tę odpowiedź. Część limitu może być zarezerwowana przez trwające zadania.",
    );
  }
  try {
    const body: MessagesBody = {
      model,
      max_tokens: maxTokens,
      system: req.system,
      messages: req.messages,
      output_config:
        req.schema === undefined || req.schema === null
          ? { effort: effortOf(req.task) }
          : { effort: effortOf(req.task), format: { type: "json_schema", schema: req.schema } },
      stream: true,
    };
    const state = newMessageState();
    try {
      await streamMessage({ baseURL: current.baseURL, apiKey, body, signal: req.signal, onText: req.onText }, state);
    } catch (error) {
      // What the service reported before the failure is billed all the same,
      // and the caller is told so it can count it.
      if (!state.started) throw withCost(error, 0);
      const { costUsd, changed } = await recordUsage(req, state, model, token);
      if (changed && !(error instanceof AiError && error.kind === "anulowano")) {
        throw new AiError("anulowano", PROJECT_CHANGED, costUsd);
      }
      throw withCost(error, costUsd);
    }
    const { costUsd, changed } = await recordUsage(req, state, model, token);
    if (changed) throw new AiError("anulowano", PROJECT_CHANGED, costUsd);
    if (state.stopReason === "refusal") {
      throw new AiError(
        "odmowa",
        "Model odmówił odpowiedzi na to zapytanie (filtr bezpieczeństwa). Spróbuj inaczej sformułować prośbę.",
        costUsd,
      );
    }
    return { text: answerText(state), costUsd, truncated: state.stopReason === "max_tokens", model: state.model || model };
  } finally {
    release();
  }
}

function withCost(error: unknown, costUsd: number): unknown {
  if (error instanceof AiError) error.costUsd = costUsd;
  return error;
}

/**
 * Adds the answer's cost to the month's spending, then writes the usage
 * record unless the project changed meanwhile (`changed`: nothing written).
 */
async function recordUsage(
  req: AiRequest,
  state: MessageState,
  model: string,
  token: string | null,
): Promise<{ costUsd: number; changed: boolean }> {
  const answerModel = state.model || model;
  const priced = priceUsage(state.usage, answerModel);
  addSpending(priced.costUsd);
  const changed = projectToken() !== token;
  if (changed || token === null) return { costUsd: priced.costUsd, changed };
  try {
    await host.exec([
      {
        sql: "INSERT INTO ai_usage (id, at, task, model, input_tokens, output_tokens, cache_read, cache_write, cost_usd, ref_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        params: [
          newId(),
          now(),
          req.task,
          answerModel,
          priced.inputTokens,
          priced.outputTokens,
          priced.cacheRead,
          priced.cacheWrite,
          priced.costUsd,
          req.refId ?? null,
        ],
      },
    ]);
  } catch {
    // The register is a record for the author; failing to write it must not lose the answer.
  }
  return { costUsd: priced.costUsd, changed };
}
