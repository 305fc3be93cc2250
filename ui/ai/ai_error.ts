// The failure of an AI call: a kind that tells features how to show it, and
// a Polish message.
export type AiErrorKind = "anulowano" | "klucz" | "budzet" | "siec" | "odmowa" | "inne";

export class AiError extends Error {
  readonly kind: AiErrorKind;

  constructor(kind: AiErrorKind, message: string) {
    super(message);
    this.name = "AiError";
    this.kind = kind;
  }
}

/** The text of any failure: an error's message, or the bare text the host rejects with. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
