// What each assistant feature asks of an AI call: its task, how long an
// answer it expects (which drives the estimate and max_tokens), the upper
// bound of max_tokens, the answer schema it sends and whether the call is
// tied to a scene. Features take these from here, so the estimate a feature
// shows and the call it makes never disagree.
import { tokenEstimate, type TaskId } from "./costs";

/** The answer schemas features send; null: a free text answer. */
export type AnswerSchema = "comments" | "facts" | "summaries" | "issues" | null;

export interface FeatureCall<A extends unknown[] = []> {
  task: TaskId;
  expectedOutput: (...args: A) => number;
  /** Upper bound of max_tokens; undefined leaves the call's own bound. */
  maxTokens: (...args: A) => number | undefined;
  schema: AnswerSchema;
  /** Whether the call names a scene (`refId`). */
  sceneBound: boolean;
}

const fixed =
  (value: number | undefined) =>
  (): number | undefined =>
    value;

export const FEATURE_CALLS = {
  /** The settings' connection test. */
  connectionTest: { task: "czat", expectedOutput: () => 10, maxTokens: fixed(64), schema: null, sceneBound: false },
  /** A style description from a sample of prose. */
  styleAnalysis: { task: "styl", expectedOutput: () => 500, maxTokens: fixed(4000), schema: null, sceneBound: false },
  /** Margin comments on a scene or a selection, given the text commented. */
  comments: {
    task: "komentarze",
    expectedOutput: (text: string) => Math.min(4000, 300 + tokenEstimate(text) / 3),
    maxTokens: fixed(undefined),
    schema: "comments",
    sceneBound: true,
  },
  /** The author's answer under a comment. */
  discussion: { task: "czat", expectedOutput: () => 400, maxTokens: fixed(4000), schema: null, sceneBound: true },
  /** A question in the scene conversation. */
  sceneChat: { task: "czat", expectedOutput: () => 700, maxTokens: fixed(8000), schema: null, sceneBound: true },
  /** A fragment rewritten, given the fragment. */
  redaction: {
    task: "redakcja",
    expectedOutput: (fragment: string) => Math.ceil(1.2 * tokenEstimate(fragment)) + 50,
    maxTokens: fixed(undefined),
    schema: null,
    sceneBound: true,
  },
  /** A rough version of the scene, given its length in words. */
  provocateur: {
    task: "szkic",
    expectedOutput: (words: number) => Math.round(2.2 * words),
    maxTokens: (words: number) => Math.round(4 * words) + 1000,
    schema: null,
    sceneBound: true,
  },
  /** A fragment written on the author's request. */
  coauthor: { task: "szkic", expectedOutput: () => 900, maxTokens: fixed(8000), schema: null, sceneBound: true },
  /** Canon facts proposed from a scene. */
  canonExtraction: { task: "kanon", expectedOutput: () => 600, maxTokens: fixed(undefined), schema: "facts", sceneBound: true },
  /** Summaries of a batch, given the number of scenes in it. */
  summaries: {
    task: "streszczenia",
    expectedOutput: (scenes: number) => 150 * scenes,
    maxTokens: fixed(undefined),
    schema: "summaries",
    sceneBound: false,
  },
  /** One scene checked against the canon and the overview. */
  consistency: { task: "spojnosc", expectedOutput: () => 800, maxTokens: fixed(undefined), schema: "issues", sceneBound: true },
  /** The report on structure and pacing. */
  structure: { task: "struktura", expectedOutput: () => 1500, maxTokens: fixed(undefined), schema: null, sceneBound: false },
  /** The reminder of the last work session. */
  sessionRecap: { task: "podsumowanie", expectedOutput: () => 400, maxTokens: fixed(2000), schema: null, sceneBound: false },
} as const satisfies Record<string, FeatureCall<never[]>>;

export type Feature = keyof typeof FEATURE_CALLS;
type ArgsOf<F extends Feature> = Parameters<(typeof FEATURE_CALLS)[F]["expectedOutput"]>;

/**
 * The part of an AI request a feature's row fixes: task, expected output and
 * (when the row bounds it) max tokens. Spread it into the request.
 */
export function callOptions<F extends Feature>(
  feature: F,
  ...args: ArgsOf<F>
): { task: TaskId; expectedOutput: number; maxTokens?: number } {
  const row = FEATURE_CALLS[feature] as unknown as FeatureCall<ArgsOf<F>>;
  const maxTokens = row.maxTokens(...args);
  const options: { task: TaskId; expectedOutput: number; maxTokens?: number } = {
    task: row.task,
    expectedOutput: row.expectedOutput(...args),
  };
  if (maxTokens !== undefined) options.maxTokens = maxTokens;
  return options;
}

// How much of the novel a request may carry.

/** Characters of text on each side of a discussed quote. */
export const DISCUSSION_SURROUNDINGS = 500;
/** Characters of text on each side of a fragment being rewritten. */
export const REDACTION_SURROUNDINGS = 300;
/** The start of the scene an alternative draft is shown. */
export const ALTERNATIVE_DRAFT_CHARS = 8000;
/** The end of the previous scene a draft continues from. */
export const PREVIOUS_SCENE_END_CHARS = 1200;
/** Scene texts in one summary batch (a longer scene goes alone). */
export const SUMMARY_BATCH_CHARS = 30_000;
/** The sample a style description is made from. */
export const STYLE_SAMPLE_CHARS = 20_000;
/** Known facts shown to the canon extraction. */
export const CANON_FACTS_SENT = 80;
/** Scenes of the last session in a recap, and the end of each one sent. */
export const RECAP_SCENES = 5;
export const RECAP_SCENE_END_CHARS = 1500;
