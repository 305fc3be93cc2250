// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getState, selectNode } from "../data/app_state";
import { prefsStore, setPrefs } from "../data/prefs";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode } from "../data/tree_ops";
import { readDoc, type DocJSON } from "../doc/doc";
import { doc, li, mention, p, quote, t, ul, br } from "../doc/test_docs";
import { host, type SpeakArgs, type SpeakAnswer } from "../host/api";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach, stubLayout } from "../test/render_hooks";
import { editorFor, lastFocusedKey } from "./editor_registry";
import { ManuscriptView } from "./manuscript_view";
import { readAloud, segmentsIn } from "./read_aloud";
import { onSpeechEvent, voiceLabel } from "./read_aloud_speech";

useTestHost();

beforeAll(stubLayout);

// Editors of a chapter wait as still text until they come into view, which
// never happens here: reading must build them itself.
class NeverInView {
  observe() {}
  disconnect() {}
}

beforeEach(() => {
  vi.stubGlobal("IntersectionObserver", NeverInView);
});

cleanupAfterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  setPrefs({ ttsVoice: "", ttsRate: 1 });
});

const plainOf = (json: DocJSON) => JSON.stringify(json);

describe("segments", () => {
  const sample = doc(
    p(t("Pierwszy akapit.")),
    p(),
    p(t("   ")),
    quote(p(t("Cytat w środku."))),
    ul(li(p(t("Punkt listy")))),
    p(t("Tu jest "), mention("c1", "Marta"), t(" i"), br, t("dalej.")),
  );
  const node = readDoc(sample);
  const cards = { c1: { id: "c1", name: "Marta Nowak", kind: "postac" } } as never;
  const size = node.content.size;
  // Position of the character `at` within the block holding `text`.
  const posIn = (text: string, at: number) => {
    let found = -1;
    node.descendants((n, pos) => {
      if (found < 0 && n.isTextblock && n.textContent.includes(text)) found = pos + 1 + n.textContent.indexOf(text) + at;
      return found < 0;
    });
    return found;
  };

  it.each([
    ["the whole document, one per text block, empty blocks dropped", 0, size, ["Pierwszy akapit.", "Cytat w środku.", "Punkt listy", "Tu jest Marta Nowak i\ndalej."]],
    ["from a caret inside a block", posIn("akapit", 0), size, ["akapit.", "Cytat w środku.", "Punkt listy", "Tu jest Marta Nowak i\ndalej."]],
    ["a selection across two blocks", posIn("akapit", 0), posIn("Cytat", 5), ["akapit.", "Cytat"]],
    ["a range of white space only", posIn("Pierwszy", 8), posIn("Pierwszy", 9), []],
    ["a caret at the very end", size, size, []],
  ])("%s", (_name, from, to, expected) => {
    expect(segmentsIn(node, from, to, cards).map((s) => s.text)).toEqual(expected);
  });

  it("gives ranges that select exactly the block's part", () => {
    const [first, second] = segmentsIn(node, 0, size, cards);
    expect(node.textBetween(first!.from, first!.to)).toBe("Pierwszy akapit.");
    expect(node.textBetween(second!.from, second!.to)).toBe("Cytat w środku.");
  });

  it("lists voices without the maker's prefix and the trailing description", () => {
    expect(["Microsoft Paulina - Polish (Poland)", "Polish+Annie", "Zofia\t- wysoka"].map(voiceLabel)).toEqual(["Paulina", "Polish+Annie", "Zofia"]);
  });
});

async function chapterOfThree(): Promise<{ chapter: string; ids: string[] }> {
  await createNovel("Czytanie");
  const first = getState().selectedId!;
  const chapter = getState().nodes[first]!.parentId!;
  const ids = [first, await createNode("scene", chapter), await createNode("scene", chapter)];
  const texts = [
    [p(t("Raz dwa trzy.")), p(t("Cztery pięć."))],
    [p(t("Środek drugi."))],
    [p(t("Daleko w dole.")), p(t("Ostatnie zdanie."))],
  ];
  for (const [i, id] of ids.entries()) {
    const json = doc(...texts[i]!);
    await saveSceneText(id, json, plainOf(json), { words: 3, chars: 10 });
  }
  return { chapter, ids };
}

function select(editor: Editor, from: number, to = from): void {
  act(() => {
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));
  });
}

/** A reading whose speech is held until the test lets each segment end. */
function heldReading(keys: string[]) {
  const spoken: Array<{ text: string; selected: string }> = [];
  const ends: Array<(outcome: "end" | "cancel") => void> = [];
  let stopped = false;
  const done = readAloud(keys, {
    speak: (text) => {
      // The editor whose selection changed last is the one reading selected in.
      const { state } = editorFor(lastFocusedKey()!)!;
      spoken.push({ text, selected: state.doc.textBetween(state.selection.from, state.selection.to) });
      return new Promise((resolve) => ends.push(resolve));
    },
    stopped: () => stopped,
    cards: () => getState().entities,
  });
  return {
    spoken,
    done,
    stop: () => void (stopped = true),
    /** Ends the segment being spoken and waits for the next to start (or the reading to end). */
    async next(outcome: "end" | "cancel" = "end") {
      const count = spoken.length;
      await act(async () => ends[ends.length - 1]!(outcome));
      await waitFor(async () => {
        const finished = await Promise.race([done.then(() => true), new Promise((r) => setTimeout(() => r(false), 5))]);
        expect(finished || spoken.length > count).toBe(true);
      });
    },
  };
}

describe("reading a chapter", () => {
  it("reads from the caret to the end of the chapter, building far scenes, each block selected first", async () => {
    const { chapter, ids } = await chapterOfThree();
    act(() => selectNode(chapter));
    render(<ManuscriptView />);
    await waitFor(() => expect(document.querySelectorAll(".doc.still")).toHaveLength(3));
    // Only the first scene is opened by a click; the others stay still text.
    fireEvent.mouseDown(document.querySelector(".doc.still")!);
    await waitFor(() => expect(editorFor(ids[0]!)).toBeDefined());
    expect(editorFor(ids[2]!)).toBeUndefined();
    select(editorFor(ids[0]!)!, 5); // after "Raz "

    const reading = heldReading(ids);
    await waitFor(() => expect(reading.spoken).toHaveLength(1));
    for (let i = 0; i < 5; i++) await reading.next();
    await reading.done;
    expect(reading.spoken).toEqual([
      { text: "dwa trzy.", selected: "dwa trzy." },
      { text: "Cztery pięć.", selected: "Cztery pięć." },
      { text: "Środek drugi.", selected: "Środek drugi." },
      { text: "Daleko w dole.", selected: "Daleko w dole." },
      { text: "Ostatnie zdanie.", selected: "Ostatnie zdanie." },
    ]);
    expect(editorFor(ids[2]!)).toBeDefined();
  });

  it.each([
    ["a selection of more positions reads only itself", 1, 9, ["Raz dwa"]],
    ["a selection of one character reads from it on, through the next scenes", 5, 6, ["dwa trzy.", "Cztery pięć.", "Środek drugi."]],
  ])("%s", async (_name, from, to, expected) => {
    const { chapter, ids } = await chapterOfThree();
    vi.unstubAllGlobals(); // every editor built at once
    act(() => selectNode(chapter));
    render(<ManuscriptView />);
    await waitFor(() => expect(editorFor(ids[2]!)).toBeDefined());
    select(editorFor(ids[0]!)!, from, to);
    const reading = heldReading(ids);
    await waitFor(() => expect(reading.spoken).toHaveLength(1));
    while (reading.spoken.length < expected.length) await reading.next();
    expect(reading.spoken.map((s) => s.text)).toEqual(expected);
    if (expected.length === 1) {
      await reading.next();
      await reading.done;
      expect(reading.spoken).toHaveLength(1);
    } else {
      reading.stop();
      await reading.next();
      await reading.done;
      expect(reading.spoken).toHaveLength(expected.length);
    }
  });

  it("follows the author's edits during reading and skips an editor that is gone", async () => {
    const { chapter, ids } = await chapterOfThree();
    vi.unstubAllGlobals();
    act(() => selectNode(chapter));
    const view = render(<ManuscriptView />);
    await waitFor(() => expect(editorFor(ids[2]!)).toBeDefined());
    const first = editorFor(ids[0]!)!;
    select(first, 1);
    const reading = heldReading([ids[0]!, ids[1]!]);
    await waitFor(() => expect(reading.spoken).toHaveLength(1));
    // While the first block is spoken, a paragraph is typed in front of everything
    // and the next block is changed: the reading goes on with the new text.
    act(() => {
      first.commands.insertContentAt(0, { type: "paragraph", content: [{ type: "text", text: "Nowy początek." }] });
      const second = first.state.doc.child(2);
      const at = first.state.doc.content.size - second.nodeSize + 1;
      first.commands.insertContentAt(at, "Najpierw ");
    });
    await reading.next();
    expect(reading.spoken[1]).toEqual({ text: "Najpierw Cztery pięć.", selected: "Najpierw Cztery pięć." });
    // The chapter goes away while the block is spoken: nothing is selected in a
    // destroyed editor, nothing fails, the reading ends.
    view.unmount();
    await reading.next();
    await expect(reading.done).resolves.toBeUndefined();
    expect(reading.spoken).toHaveLength(2);
  });
});

describe("read-aloud controls", () => {
  type Fake = (args: SpeakArgs) => Promise<SpeakAnswer>;
  function fakeSpeech(impl: Fake) {
    return vi.spyOn(host, "speak").mockImplementation(impl);
  }
  const voices = (...names: string[]) => ({ voices: names.map((name) => ({ name, language: "pl" })) });

  async function chapterShown(): Promise<string[]> {
    const { chapter, ids } = await chapterOfThree();
    vi.stubGlobal("IntersectionObserver", undefined); // every editor built at once
    act(() => selectNode(chapter));
    render(<ManuscriptView />);
    await waitFor(() => expect(editorFor(ids[2]!)).toBeDefined());
    select(editorFor(ids[0]!)!, 1);
    return ids;
  }

  it.each([
    ["no engine", () => Promise.reject(new Error("Brak syntezatora mowy.")), "brak syntezatora mowy w systemie", "W Linuksie: zainstaluj pakiety speech-dispatcher i speech-dispatcher-espeak-ng"],
    ["no Polish voice", () => Promise.resolve({ voices: [] }), "brak polskiego głosu w systemie", "W Linuksie: zainstaluj pakiet speech-dispatcher-espeak-ng"],
  ] as const)("with %s shows the hint instead of the button", async (_name, answer, text, title) => {
    fakeSpeech(answer as Fake);
    await chapterShown();
    const hint = await screen.findByText(text);
    expect(hint.getAttribute("title")).toBe(title);
    expect(screen.queryByText("🔊 Czytaj na głos")).toBeNull();
  });

  it("offers a voice choice only for two voices or more, and keeps the choice and the rate", async () => {
    let answer: SpeakAnswer = voices("Polish");
    fakeSpeech(async () => answer);
    await chapterShown();
    await screen.findByText("🔊 Czytaj na głos");
    expect(screen.queryByTitle("Głos")).toBeNull();
    cleanup();

    answer = voices("Polish", "Microsoft Paulina - Polish (Poland)");
    await chapterShown();
    const choice = (await screen.findByTitle("Głos")) as HTMLSelectElement;
    expect([...choice.options].map((o) => o.textContent)).toEqual(["Polish", "Paulina"]);
    fireEvent.change(choice, { target: { value: "Microsoft Paulina - Polish (Poland)" } });
    expect(prefsStore.getState().ttsVoice).toBe("Microsoft Paulina - Polish (Poland)");
    const rate = screen.getByTitle("Tempo") as HTMLSelectElement;
    expect([...rate.options].map((o) => o.textContent)).toEqual(["wolno", "normalnie", "szybciej"]);
    fireEvent.change(rate, { target: { value: "1.25" } });
    expect(prefsStore.getState().ttsRate).toBe(1.25);
  });

  it("speaks block after block with the chosen voice and rate, and stops at once", async () => {
    const said: SpeakArgs[] = [];
    let next = 1;
    const speak = fakeSpeech(async (args) => {
      if (args.stop) return {};
      if (args.text === "") return voices("Polish", "Polish+Annie");
      said.push(args);
      return { utterance: next++ };
    });
    setPrefs({ ttsVoice: "Polish+Annie", ttsRate: 0.8 });
    await chapterShown();
    fireEvent.click(await screen.findByText("🔊 Czytaj na głos"));
    await waitFor(() => expect(said).toHaveLength(1));
    expect(said[0]).toEqual({ text: "Raz dwa trzy.", voice: "Polish+Annie", rate: 0.8, stop: false });
    expect(screen.getByText("⏹ Zatrzymaj")).toBeTruthy();
    act(() => onSpeechEvent({ utterance: 1, kind: "end" }));
    await waitFor(() => expect(said).toHaveLength(2));
    expect(said[1]!.text).toBe("Cztery pięć.");

    fireEvent.click(screen.getByText("⏹ Zatrzymaj"));
    expect(screen.getByText("🔊 Czytaj na głos")).toBeTruthy();
    expect(speak).toHaveBeenLastCalledWith({ text: "", voice: "", rate: 1, stop: true });
    // The engine's late word on the cancelled utterance starts nothing more.
    act(() => onSpeechEvent({ utterance: 2, kind: "cancel" }));
    act(() => onSpeechEvent({ utterance: 2, kind: "end" }));
    await new Promise((r) => setTimeout(r, 20));
    expect(said).toHaveLength(2);
  });

  it.each([
    ["a speech error event", (n: number) => act(() => onSpeechEvent({ utterance: n, kind: "error", message: "Moduł mowy upadł." })), "Moduł mowy upadł."],
    ["a refused text", null, "Syntezator mowy przestał odpowiadać."],
  ] as const)("after %s ends the reading and gives the button back", async (_name, fail, message) => {
    let next = 1;
    fakeSpeech(async (args) => {
      if (args.stop) return {};
      if (args.text === "") return voices("Polish");
      if (!fail) throw new Error("Syntezator mowy przestał odpowiadać.");
      return { utterance: next++ };
    });
    await chapterShown();
    fireEvent.click(await screen.findByText("🔊 Czytaj na głos"));
    if (fail) {
      await waitFor(() => expect(next).toBe(2));
      fail(1);
    }
    expect(await screen.findByText(message)).toBeTruthy();
    expect(screen.getByText("🔊 Czytaj na głos")).toBeTruthy();
  });

  it("waits for the engine to start, then asks again when it says so", async () => {
    let started = false;
    fakeSpeech(async () => (started ? voices("Polish") : { voices: [], pending: true }));
    await chapterShown();
    await waitFor(() => expect(host.speak).toHaveBeenCalled());
    expect(document.querySelector(".read-aloud")).toBeNull();
    started = true;
    act(() => onSpeechEvent({ utterance: 0, kind: "voices" }));
    expect(await screen.findByText("🔊 Czytaj na głos")).toBeTruthy();
  });

  it("uses the web view's Polish voice when the host has no engine, and only a Polish one", async () => {
    fakeSpeech(() => Promise.reject(new Error("Brak syntezatora mowy.")));
    const spoken: Array<{ text: string; lang: string; voice: string; rate: number }> = [];
    const synth = {
      getVoices: () => [
        { name: "kal", lang: "en-US" },
        { name: "Paulina", lang: "pl-PL" },
      ],
      speak(u: { text: string; lang: string; voice: { name: string }; rate: number; onend: () => void }) {
        spoken.push({ text: u.text, lang: u.lang, voice: u.voice.name, rate: u.rate });
        setTimeout(() => u.onend(), 0);
      },
      cancel: vi.fn(),
      addEventListener() {},
      removeEventListener() {},
    };
    vi.stubGlobal("speechSynthesis", synth);
    vi.stubGlobal(
      "SpeechSynthesisUtterance",
      class {
        lang = "";
        voice = null;
        rate = 1;
        onend = () => {};
        onerror = () => {};
        constructor(public text: string) {}
      },
    );
    await chapterShown();
    fireEvent.click(await screen.findByText("🔊 Czytaj na głos"));
    // The English voice is not offered beside the Polish one.
    expect(screen.queryByTitle("Głos")).toBeNull();
    await waitFor(() => expect(spoken.map((u) => u.text)).toEqual(["Raz dwa trzy.", "Cztery pięć.", "Środek drugi.", "Daleko w dole.", "Ostatnie zdanie."]));
    expect(spoken[0]).toEqual({ text: "Raz dwa trzy.", lang: "pl-PL", voice: "Paulina", rate: 1 });
    await screen.findByText("🔊 Czytaj na głos");
  });

  it("cancels the speech when the bar goes away", async () => {
    const speak = fakeSpeech(async (args) => (args.stop ? {} : args.text === "" ? voices("Polish") : { utterance: 7 }));
    await chapterShown();
    fireEvent.click(await screen.findByText("🔊 Czytaj na głos"));
    await waitFor(() => expect(speak).toHaveBeenCalledTimes(2));
    cleanup();
    expect(speak).toHaveBeenLastCalledWith({ text: "", voice: "", rate: 1, stop: true });
  });
});
