// Backups the author makes and restores by hand, and how the backup dialog
// shows a copy.
import { getState, setState } from "../data/app_state";
import { SCHEMA_VERSION } from "../data/migrations";
import { reloadNovel } from "../data/session";
import { bumpProjectToken } from "../data/project_token";
import { flushAll } from "../data/save_queue";
import { host } from "../host/api";

export const REASON_LABELS: Readonly<Record<string, string>> = Object.freeze({
  otwarcie: "przy otwarciu",
  zamkniecie: "przy zamknięciu",
  "co-30-min": "automatyczna (co 30 min)",
  recznie: "ręczna",
  "awaryjny-20-min": "plik awaryjny (co 20 minut)",
  "przed-przywroceniem": "przed przywróceniem kopii",
});

export function reasonLabel(reason: string): string {
  return REASON_LABELS[reason] ?? reason;
}

const CREATED = /^(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})(?:-\d+)?$/;

/** The copy's time in Polish formatting, or the raw text when it is not a timestamp. */
export function backupTime(created: string): string {
  const m = CREATED.exec(created);
  if (!m) return created;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number) as [number, number, number, number, number, number];
  return new Date(y, mo - 1, d, h, mi, s).toLocaleString("pl-PL");
}

export function sizeLabel(bytes: number): string {
  return `${Math.round(bytes / 1024)} KB`;
}

export const HAND_REASON = "recznie";

/** "Zrób kopię zapasową teraz": pending saves first, then the copy. */
export async function backupByHand(): Promise<string> {
  await flushAll();
  return host.backupNow(HAND_REASON);
}

/**
 * Puts a copy's content into the open project (the host keeps the present
 * state as a copy first and refuses a copy from a newer schema), then reads
 * everything again, migrating an older copy as on opening, and makes open
 * editors reload. The selection stays when its node still exists.
 */
export async function restoreBackup(path: string): Promise<void> {
  await flushAll();
  bumpProjectToken();
  await host.restoreBackup(path, SCHEMA_VERSION);
  const selected = getState().selectedId;
  await reloadNovel({ restored: true });
  bumpProjectToken();
  const state = getState();
  setState({
    selectedId: selected !== null && state.nodes[selected] ? selected : null,
    reloadNonce: state.reloadNonce + 1,
  });
}
