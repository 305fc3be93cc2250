// The platform's dialogs and window operations, reached through the host's
// second message handler. Outside the app (tests) they are replaced.
import { messageHandler, postJson } from "./transport";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export type MessageButtons = "yesNo" | { ok: string; cancel?: string } | { yes: string; no: string; cancel?: string };

export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  buttons?: MessageButtons;
}

export interface Platform {
  openDialog(options: { filters?: FileFilter[]; multiple?: boolean }): Promise<string | null>;
  saveDialog(options: { defaultPath?: string; filters?: FileFilter[] }): Promise<string | null>;
  message(text: string, options?: MessageOptions): Promise<string>;
  interceptClose(on: boolean): Promise<void>;
  destroyWindow(): Promise<void>;
  setZoom(zoom: number): Promise<void>;
}

function send<T>(op: string, payload: Record<string, unknown> = {}): Promise<T> {
  const handler = messageHandler("kalamoPlatform");
  if (!handler) return Promise.reject("Brak połączenia z aplikacją Kalamo");
  return postJson(handler, { op, ...payload }) as Promise<T>;
}

const webViewPlatform: Platform = {
  openDialog: (options) => send("openDialog", { options: { multiple: false, ...options } }),
  saveDialog: (options) => send("saveDialog", { options }),
  message: (text, options = {}) =>
    send("messageBox", {
      options: { message: text, title: options.title ?? "Kalamo", kind: options.kind ?? "info", buttons: options.buttons ?? "yesNo" },
    }),
  interceptClose: (on) => send("interceptClose", { on }),
  destroyWindow: () => send("destroyWindow"),
  setZoom: (zoom) => send("setZoom", { zoom }),
};

let current: Platform = webViewPlatform;

export function platform(): Platform {
  return current;
}

export function setPlatform(p: Platform): void {
  current = p;
}
