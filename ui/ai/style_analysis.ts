// The style analysis: the assistant describes the author's style from a
// sample of their prose, and the description becomes the active one.
import { firstChars } from "../doc/text_cut";
import { errorText } from "../data/errors";
import { aiCall } from "./ai_call";
import { callOptions, STYLE_SAMPLE_CHARS } from "./feature_calls";
import { delimited, STYLE_ANALYSIS_PROMPT } from "./prompts";
import { addStyleProfile } from "./style_library";

/** Shortest sample worth describing, in characters of trimmed text. */
export const MIN_SAMPLE_CHARS = 300;

export const SAMPLE_FILE_ACCEPT = ".docx,.txt,.md,.markdown,application/vnd.openxmlformats-officedocument.wordprocessingml.document,text/plain,text/markdown";
export const PASTED_SAMPLE_NAME = "Z próbki";
export const ANALYSING = "Analizuję styl…";
export const ANALYSIS_DONE = "Opis stylu gotowy i ustawiony jako aktywny — przejrzyj go i popraw po swojemu.";
export const TOO_LITTLE_TEXT = "W plikach jest za mało tekstu (potrzeba co najmniej kilku akapitów).";

export type SampleReader = (file: File) => Promise<string>;

/** A sample file's text; the readers (and the DOCX component) load only when a sample is read. */
export const sampleText: SampleReader = async (file) => (await import("../exchange/text_import_read")).readSampleText(file);

/** A file's name without its last extension. */
export function baseName(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** Whether a pasted sample is long enough to analyse. */
export function sampleLongEnough(sample: string): boolean {
  return sample.trim().length >= MIN_SAMPLE_CHARS;
}

export class SampleError extends Error {}

/** The sample of several files and the description's name; throws a SampleError with the message to show. */
export async function sampleOfFiles(files: readonly File[], read: SampleReader): Promise<{ sample: string; name: string }> {
  const texts: string[] = [];
  for (const file of files) {
    try {
      texts.push(await read(file));
    } catch (error) {
      throw new SampleError("Nie udało się odczytać pliku: " + errorText(error));
    }
  }
  const sample = texts.join("\n\n");
  if (!sampleLongEnough(sample)) throw new SampleError(TOO_LITTLE_TEXT);
  return { sample, name: files.map((f) => baseName(f.name)).join(", ") };
}

/** Asks for the description of a sample and stores it, active, under `name`; returns its id. */
export async function analyseStyle(sample: string, name: string): Promise<string> {
  const result = await aiCall({
    ...callOptions("styleAnalysis"),
    system: STYLE_ANALYSIS_PROMPT,
    messages: [{ role: "user", content: "Próbka prozy autora:\n" + delimited(firstChars(sample, STYLE_SAMPLE_CHARS)) }],
    refId: null,
  });
  return addStyleProfile(name, result.text.trim());
}

/** The status line after a failed analysis: a declined cost says "Anulowano." here too. */
export function analysisFailureText(error: unknown): string {
  if (error instanceof SampleError) return error.message;
  return "Nie udało się: " + errorText(error);
}
