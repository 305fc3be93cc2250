// The confirmation dialog and the notice box every question to the author goes through.
import { platform } from "./platform";

export interface ConfirmOptions {
  title?: string;
  kind?: "info" | "warning";
  okLabel?: string;
  cancelLabel?: string;
}

export async function confirmDialog(message: string, titleOrOptions: string | ConfirmOptions = {}): Promise<boolean> {
  const o: ConfirmOptions = typeof titleOrOptions === "string" ? { title: titleOrOptions } : titleOrOptions;
  const custom = o.okLabel !== undefined || o.cancelLabel !== undefined;
  const okLabel = o.okLabel ?? "Yes";
  const pressed = await platform().message(message, {
    title: o.title,
    kind: o.kind,
    buttons: custom ? { ok: okLabel, cancel: o.cancelLabel ?? "No" } : "yesNo",
  });
  return pressed === okLabel;
}

export interface NoticeOptions {
  title?: string;
  kind?: "info" | "warning";
  okLabel?: string;
}

export async function noticeBox(message: string, titleOrOptions: string | NoticeOptions = {}): Promise<void> {
  const o: NoticeOptions = typeof titleOrOptions === "string" ? { title: titleOrOptions } : titleOrOptions;
  await platform().message(message, {
    title: o.title,
    kind: o.kind ?? "info",
    buttons: { ok: o.okLabel ?? "OK" },
  });
}
