// When drawing any part of the window fails, the whole content gives way to a
// screen that says the text is safe and offers to draw again or start over.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { errorText } from "../data/errors";
import { flushAll } from "../data/save_queue";

/** The failure's message and the next four lines of its call trace. */
export function failureDetails(error: unknown): string {
  const message = errorText(error);
  const stack = error instanceof Error && error.stack ? error.stack.split("\n") : [];
  // Some engines start the trace with the message itself.
  const frames = stack.filter((line) => line.trim() !== "").filter((line, i) => !(i === 0 && line.includes(message)));
  return [message, ...frames.slice(0, 4)].join("\n");
}

interface State {
  error: unknown;
  failed: boolean;
}

export class FallbackBoundary extends Component<{ children: ReactNode; reload?: () => void }, State> {
  override state: State = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(errorText(error), info.componentStack);
  }

  private startOver = async () => {
    try {
      await flushAll();
    } catch (error) {
      this.setState({ error });
      return;
    }
    (this.props.reload ?? (() => window.location.reload()))();
  };

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="fallback-screen" role="alert">
        <div className="fallback-card">
          <h1>Coś poszło nie tak w oknie aplikacji</h1>
          <p>Twój tekst jest bezpieczny — wszystko, co pokazywało „zapisano”, jest w pliku projektu.</p>
          <div className="fallback-buttons">
            <button type="button" className="primary" onClick={() => this.setState({ error: null, failed: false })}>
              Spróbuj ponownie
            </button>
            <button type="button" onClick={() => void this.startOver()}>
              Uruchom widok od nowa
            </button>
          </div>
          <pre className="fallback-details">{failureDetails(this.state.error)}</pre>
        </div>
      </div>
    );
  }
}
