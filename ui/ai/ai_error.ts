// The failure of an AI call: a kind that tells features how to show it, and
// a Polish message.
export type AiErrorKind = "anulowano" | "klucz" | "budzet" | "siec" | "odmowa" | "inne";

export class AiError extends Error {
  readonly kind: AiErrorKind;
  /**
   * What the call cost before it failed, set once the request was sent (0
   * when nothing was billed): a stopped stream is billed for what it read.
   */
  costUsd?: number;

  constructor(kind: AiErrorKind, message: string, costUsd?: number) {
    super(message);
    this.name = "AiError";
    this.kind = kind;
    if (costUsd !== undefined) this.costUsd = costUsd;
  }
}
