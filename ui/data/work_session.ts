// The work session of this run: the grouping of saves into a period of
// writing. A session belongs to one project, so it is forgotten whenever a
// project is loaded or closed; its rows are written on a queue of their own,
// which closing waits for.

export interface WorkSession {
  id: string;
  startedAt: number;
  endedAt: number;
  words: number;
  scenes: Record<string, number>;
  nextPlan: string;
  aiRecap: string;
}

let current: WorkSession | null = null;
let writes: Promise<void> = Promise.resolve();

export function currentSession(): WorkSession | null {
  return current;
}

export function forgetCurrentSession(): void {
  current = null;
}

/** Resolves when every queued session write has finished (failed writes included). */
export function sessionWritesDone(): Promise<void> {
  return writes;
}
