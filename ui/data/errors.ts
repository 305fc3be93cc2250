// The general error display: every user action that fails ends here.
import { setState } from "./app_state";

/** The text of a failure: an error's message, or the value itself (the host rejects with bare texts). */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

export function reportError(error: unknown): void {
  const text = errorText(error);
  console.error(text);
  setState({ saveStatus: "error", saveError: text });
}
