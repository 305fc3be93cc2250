// Long analyses (a summary refresh, the full audit) run many calls over
// minutes. Each call guards only its own span, so the analysis takes the
// project's opening token once, at its start, and checks it with the author's
// "stop" before every call and every write: after a close, an open or a
// restore, not one more request leaves and nothing lands in another file.
import { projectToken } from "../data/project_token";
import { AiError } from "./ai_error";

export const STOPPED = "Przerwano.";

export class AnalysisGuard {
  /** The project's opening the analysis belongs to; null when none was open. */
  readonly token: string | null;
  private readonly signal: AbortSignal | undefined;

  constructor(signal?: AbortSignal) {
    this.signal = signal;
    this.token = projectToken();
  }

  /** Whether the analysis may go on: not stopped, and its project still the open one. */
  get live(): boolean {
    return this.signal?.aborted !== true && this.token !== null && projectToken() === this.token;
  }

  /** Throws the quiet `anulowano` error once the analysis was stopped or its project changed. */
  check(): void {
    if (!this.live) throw new AiError("anulowano", STOPPED);
  }
}
