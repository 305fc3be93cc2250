// What the frame asks of the work sessions: the next-time question when a
// novel is left ("Co dalej następnym razem?") and the welcome-back summary
// after a break. Until the work-session notes are in place the question never
// needs to be asked and no summary is due.

/** "close": go on leaving; "back": the author chose "Wróć do pisania". */
export type NextTimeAnswer = "close" | "back";

export async function askNextTime(): Promise<NextTimeAnswer> {
  return "close";
}

/** Where the question's dialog appears, beside the window's content. */
export function NextTimeQuestionHost() {
  return null;
}

/** Opens the welcome-back summary when `greetOnOpen` is on and the break was long enough. */
export function greetIfDue(): void {}
