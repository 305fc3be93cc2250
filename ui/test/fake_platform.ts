// A stand-in for the platform's dialogs and window operations: answers are
// queued by the test, and every call is recorded.
import { setPlatform, type MessageOptions, type Platform } from "../host/platform";

export interface FakePlatform {
  /** What each message box answered with its text and options. */
  messages: Array<{ text: string; options: MessageOptions | undefined }>;
  /** Answers for the next message boxes, in order; without one the box answers "No". */
  answers: string[];
  /** Answers for the next open-file dialogs (null: cancelled). */
  openAnswers: Array<string | null>;
  zoom: number[];
  destroyed: number;
  intercepting: boolean;
}

export function useFakePlatform(): FakePlatform {
  const fake: FakePlatform = { messages: [], answers: [], openAnswers: [], zoom: [], destroyed: 0, intercepting: false };
  const platform: Platform = {
    openDialog: async () => fake.openAnswers.shift() ?? null,
    saveDialog: async () => null,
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
