// A stand-in for the platform's dialogs and window operations: answers are
// queued by the test, and every call is recorded.
import { setPlatform, type FileFilter, type MessageOptions, type Platform } from "../host/platform";

export interface FakePlatform {
  /** What each message box answered with its text and options. */
  messages: Array<{ text: string; options: MessageOptions | undefined }>;
  /** Answers for the next message boxes, in order; without one the box answers "No". */
  answers: string[];
  /** Answers for the next open-file dialogs (null: cancelled). */
  openAnswers: Array<string | null>;
  /** Answers for the next save-file dialogs (null: cancelled, as is a dialog without one). */
  saveAnswers: Array<string | null>;
  /** The options each save-file dialog was opened with. */
  saveDialogs: Array<{ defaultPath?: string; filters?: FileFilter[] }>;
  zoom: number[];
  destroyed: number;
  intercepting: boolean;
}

export function useFakePlatform(): FakePlatform {
  const fake: FakePlatform = { messages: [], answers: [], openAnswers: [], saveAnswers: [], saveDialogs: [], zoom: [], destroyed: 0, intercepting: false };
  const platform: Platform = {
    openDialog: async () => fake.openAnswers.shift() ?? null,
    saveDialog: async (options) => {
      fake.saveDialogs.push(options);
      return fake.saveAnswers.shift() ?? null;
    },
    message: async (text, options) => {
      fake.messages.push({ text, options });
      return fake.answers.shift() ?? "No";
    },
    interceptClose: async (on) => void (fake.intercepting = on),
    destroyWindow: async () => void fake.destroyed++,
    setZoom: async (zoom) => void fake.zoom.push(zoom),
  };
  setPlatform(platform);
  return fake;
}
