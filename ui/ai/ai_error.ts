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
