// Speech for reading aloud: the host's Polish voices (speech-dispatcher), or
// the web view's own voices when those hold a Polish one. The host answers a
// text with an utterance number at once; its end comes later as an event.
import { host } from "../host/api";

export interface SpeechEventDetail {
  utterance: number;
  kind: "end" | "cancel" | "error" | "voices";
  message?: string;
}

declare global {
  interface Window {
    __kalamoSpeechEvent?: (detail: SpeechEventDetail) => void;
  }
}

export interface Voice {
  name: string;
  source: "host" | "web";
}

export type VoiceList =
  | { kind: "waiting" }
  | { kind: "noEngine" }
  | { kind: "noPolish" }
  | { kind: "ready"; voices: Voice[] };

export type SpokenOutcome = "end" | "cancel";

const isPolish = (language: string) => language.toLowerCase().startsWith("pl");

/** A voice's name as the list shows it: without a leading "Microsoft " and without a trailing " - …". */
export function voiceLabel(name: string): string {
  return name.replace(/^Microsoft /, "").replace(/\s-[\s\S]*$/, "");
}

/** The voice named `wanted`, else the first one. */
export function chooseVoice(voices: readonly Voice[], wanted: string): Voice | undefined {
  return voices.find((v) => v.name === wanted) ?? voices[0];
}

function webSynth(): SpeechSynthesis | null {
  return typeof window !== "undefined" && "speechSynthesis" in window ? window.speechSynthesis : null;
}

function webPolishVoices(): SpeechSynthesisVoice[] {
  try {
    return (webSynth()?.getVoices() ?? []).filter((v) => isPolish(v.lang));
  } catch {
    return [];
  }
}

// ---- Events from the host ----

interface Waiter {
  resolve: (outcome: SpokenOutcome) => void;
  reject: (error: Error) => void;
}

const waiters = new Map<number, Waiter>();
// An event may come before the answer that names its utterance.
const early = new Map<number, SpeechEventDetail>();
const voiceListeners = new Set<() => void>();

function settle(waiter: Waiter, detail: SpeechEventDetail): void {
  if (detail.kind === "error") waiter.reject(new Error(detail.message || "Błąd syntezatora mowy."));
  else waiter.resolve(detail.kind === "end" ? "end" : "cancel");
}

export function onSpeechEvent(detail: SpeechEventDetail): void {
  if (detail.kind === "voices") {
    for (const listener of [...voiceListeners]) listener();
    return;
  }
  const waiter = waiters.get(detail.utterance);
  if (!waiter) {
    early.set(detail.utterance, detail);
    // Cancellations of utterances nobody waits for any more are not kept for long.
    if (early.size > 16) early.delete(early.keys().next().value as number);
    return;
  }
  waiters.delete(detail.utterance);
  settle(waiter, detail);
}

if (typeof window !== "undefined") window.__kalamoSpeechEvent = onSpeechEvent;

/** Calls listener whenever the system's voices may have changed; returns the unsubscribe function. */
export function subscribeVoices(listener: () => void): () => void {
  voiceListeners.add(listener);
  const synth = webSynth();
  synth?.addEventListener?.("voiceschanged", listener);
  return () => {
    voiceListeners.delete(listener);
    synth?.removeEventListener?.("voiceschanged", listener);
  };
}

/** The Polish voices: the host's, else the web view's, else why there are none. */
export async function readVoices(): Promise<VoiceList> {
  let answered = false;
  let pending = false;
  let hostVoices: Voice[] = [];
  try {
    const answer = await host.speak({ text: "", voice: "", rate: 1, stop: false });
    answered = true;
    pending = answer.pending === true;
    hostVoices = (answer.voices ?? []).filter((v) => isPolish(v.language)).map((v) => ({ name: v.name, source: "host" }));
  } catch {
    answered = false;
  }
  if (hostVoices.length > 0) return { kind: "ready", voices: hostVoices };
  const web = webPolishVoices().map((v): Voice => ({ name: v.name, source: "web" }));
  if (web.length > 0) return { kind: "ready", voices: web };
  if (pending) return { kind: "waiting" };
  return answered ? { kind: "noPolish" } : { kind: "noEngine" };
}

let webUtterance: SpeechSynthesisUtterance | null = null;

function speakOnWeb(voice: Voice, text: string, rate: number): Promise<SpokenOutcome> {
  const synth = webSynth();
  const chosen = webPolishVoices().find((v) => v.name === voice.name);
  if (!synth || !chosen) return Promise.reject(new Error("Brak polskiego głosu w systemie."));
  return new Promise((resolve, reject) => {
    const u = new SpeechSynthesisUtterance(text);
    u.lang = "pl-PL";
    u.voice = chosen;
    u.rate = rate;
    u.onend = () => resolve("end");
    u.onerror = (e) => {
      if (e.error === "canceled" || e.error === "interrupted") resolve("cancel");
      else reject(new Error(`Błąd syntezatora mowy: ${e.error}`));
    };
    webUtterance = u;
    synth.speak(u);
  });
}

/** Speaks one text in Polish and settles when it has been spoken ("end") or stopped ("cancel"). */
export async function speak(voice: Voice, text: string, rate: number): Promise<SpokenOutcome> {
  if (voice.source === "web") return speakOnWeb(voice, text, rate);
  const { utterance } = await host.speak({ text, voice: voice.name, rate, stop: false });
  if (typeof utterance !== "number") throw new Error("Syntezator mowy nie przyjął tekstu.");
  return new Promise((resolve, reject) => {
    const waiter: Waiter = { resolve, reject };
    const came = early.get(utterance);
    if (came) {
      early.delete(utterance);
      settle(waiter, came);
    } else {
      waiters.set(utterance, waiter);
    }
  });
}

/** Stops all speech at once: whatever waits for an utterance hears "cancel" now. */
export function stopSpeech(): void {
  const waiting = [...waiters.values()];
  waiters.clear();
  early.clear();
  for (const w of waiting) w.resolve("cancel");
  if (webUtterance) {
    webUtterance = null;
    try {
      webSynth()?.cancel();
    } catch {
      // Nothing to cancel.
    }
  }
  host.speak({ text: "", voice: "", rate: 1, stop: true }).catch(() => undefined);
}
