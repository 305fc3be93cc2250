// How every AI feature shows a failure: the message as text, and for a
// missing or rejected key or an exhausted budget the way to the settings.
// A cancelled call shows nothing.
import { openAiSettings } from "../data/app_state";
import { errorText } from "../data/errors";
import { AiError } from "./ai_error";

export function AiErrorBox({ error }: { error: unknown }) {
  if (error === null || error === undefined) return null;
  if (error instanceof AiError && error.kind === "anulowano") return null;
  const toSettings = error instanceof AiError && (error.kind === "klucz" || error.kind === "budzet");
  return (
    <div className="ai-error" role="alert">
      <span className="ai-error-text">{errorText(error)}</span>
      {toSettings && (
        <button type="button" className="ai-error-settings" onClick={openAiSettings}>
          Ustawienia AI
        </button>
      )}
    </div>
  );
}
