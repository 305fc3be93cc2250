import { describe, expect, test } from "vitest";
import {
  canonFactLine,
  chatContext,
  consistencyMessage,
  fragmentSurroundings,
  novelOverviewFrom,
  planOutlineFrom,
  sceneBackground,
  sceneFacts,
  sceneNumbers,
} from "./context";
import { beat, card, fact, link, node, plan, storyState, structure } from "../test/story_fixture";

const LONG_LOOKS = "Wysoka, ".repeat(25).trim(); // 199 characters

// Act A holds chapter "Przybycie" (Brama, Targ, the trashed Stajnia, an
// untitled scene) and chapter "Powrót" (Most). Targ links to everything a
// background can show: a character with every detail, a trashed character, a
// place, a nameless character, a link to a card that is gone, and two threads.
const book = storyState({
  nodes: [
    node("A", "act", null, "a0", { title: "Część pierwsza" }),
    node("R1", "chapter", "A", "a0", { title: "Przybycie" }),
    node("s1", "scene", "R1", "a0", { title: "Brama", summary: "Mira dociera do miasta." }),
    node("s2", "scene", "R1", "a1", { title: "Targ", summary: " Mira  szuka\tbrata. " }),
    node("sx", "scene", "R1", "a15", { title: "Stajnia", deletedAt: 5 }),
    node("s3", "scene", "R1", "a2", { title: "  " }),
    node("R2", "chapter", "A", "a1", { title: "" }),
    node("s4", "scene", "R2", "a0", { title: "Most" }),
  ],
  scenes: [
    plan("s1", { status: "gotowa", timeLabel: "dzień 1" }),
    plan("s2", { goal: "Znaleźć ślad.", conflict: "Kupiec\tkłamie.", timeLabel: "dzień 2, rano", status: "szkic", chronoKey: 3 }),
    plan("s3", { status: "nieznany", chronoKey: 0.5 }),
  ],
  stats: { s1: { words: 1200, chars: 7000 }, s2: { words: 35, chars: 200 } },
  entities: [
    card("c1", "postac", "Mira", { rola: "bohaterka", status: "żyje", wyglad: LONG_LOOKS, charakter: "uparta", motywacje: "brat" }),
    card("c2", "postac", "Olek", { rola: "złodziej" }, { deletedAt: 9 }),
    card("c3", "swiat", "Stary targ", { typ: "plac", opis: "Gwarny plac\npod ratuszem." }, { templateId: "t-lokacja" }),
    card("c4", "watek", "Zaginiony brat", { typ: "tajemnica", status: "otwarty", pytanie: "Gdzie jest Janek?" }),
    card("c5", "postac", "  "),
    card("c6", "watek", "Dług"),
    card("c7", "watek", "Porzucony", {}, { deletedAt: 3 }),
  ],
  links: [
    link("L1", "s2", "c1", "scena-postac"),
    link("L2", "s2", "c4", "scena-watek", "trop"),
    link("L3", "s2", "c2", "scena-postac"),
    link("L4", "s2", "c3", "scena-miejsce"),
    link("L5", "s2", "c5", "scena-postac"),
    link("L6", "s2", "gone", "scena-postac"),
    link("L7", "s2", "c6", "scena-watek"),
    link("L8", "s2", "c7", "scena-watek"),
    link("L9", "s4", "c4", "scena-watek", "rozwiązanie"),
    link("L10", "s1", "c1", "scena-postac"),
    link("L11", "purged", "c4", "scena-watek"),
  ],
});

describe("sceneBackground", () => {
  test("every line in order, each only when it has a value", () => {
    expect(sceneBackground("s2", book).split("\n")).toEqual([
      "Scena: „Targ” (Przybycie)",
      "Planowane wydarzenia: Mira szuka brata.",
      "Cel sceny: Znaleźć ślad.",
      "Konflikt: Kupiec kłamie.",
      "Czas wydarzeń: dzień 2, rano",
      "Status: Szkic",
      `Postać: Mira — bohaterka; status: żyje; wygląd: ${LONG_LOOKS.slice(0, 160)}…; charakter: uparta`,
      "Miejsce: Stary targ — plac; Gwarny plac pod ratuszem.",
      "Postać: Bez nazwy",
      "Wątek: Zaginiony brat (tajemnica), w tej scenie: trop — Gdzie jest Janek?",
      "Wątek: Dług",
      "Poprzednia scena: „Brama” — Mira dociera do miasta.",
      "Następna scena: „Scena bez tytułu”",
    ]);
  });

  test("the first scene has no previous one; an unknown status and a blank plan leave their lines out", () => {
    expect(sceneBackground("s1", book)).toBe(
      "Scena: „Brama” (Przybycie)\nPlanowane wydarzenia: Mira dociera do miasta.\nCzas wydarzeń: dzień 1\nStatus: Gotowa\n" +
        "Postać: Mira — bohaterka; status: żyje; wygląd: " + LONG_LOOKS.slice(0, 160) + "…; charakter: uparta\n" +
        "Następna scena: „Targ” — Mira szuka brata.",
    );
    expect(sceneBackground("s3", book)).toBe(
      "Scena: „Scena bez tytułu” (Przybycie)\nPoprzednia scena: „Targ” — Mira szuka brata.\nNastępna scena: „Most”",
    );
    // the neighbour across the chapter border; a blank chapter title is made up
    expect(sceneBackground("s4", book).split("\n")[0]).toBe("Scena: „Most” (Rozdział 2)");
  });

  test("a scene alone has its title only, and its status when it has a plan record", () => {
    const lone = storyState({ nodes: [node("s", "scene", null, "a0", { title: "Sam" })] });
    expect(sceneBackground("s", lone)).toBe("Scena: „Sam”");
    expect(sceneBackground("s", { ...lone, scenes: { s: plan("s") } })).toBe("Scena: „Sam”\nStatus: Pomysł");
  });

  test("a 700-character plan is cut to its first 600 characters with white space collapsed", () => {
    const summary = "x".repeat(300) + "  \n\t " + "y".repeat(400);
    const state = storyState({ nodes: [node("s", "scene", null, "a0", { summary })] });
    expect(sceneBackground("s", state).split("\n")[1]).toBe("Planowane wydarzenia: " + "x".repeat(300) + " " + "y".repeat(299) + "…");
  });

  test("a cut never splits an emoji", () => {
    const summary = "a".repeat(599) + "😀" + "b".repeat(10);
    const state = storyState({ nodes: [node("s", "scene", null, "a0", { summary })] });
    expect(sceneBackground("s", state).split("\n")[1]).toBe("Planowane wydarzenia: " + "a".repeat(599) + "…");
  });

  test.each([
    ["an unknown id", "nope"],
    ["a chapter", "R1"],
  ])("%s gives the empty text", (_what, id) => {
    expect(sceneBackground(id, book)).toBe("");
  });

  test("a trashed scene keeps its own lines but has no neighbours", () => {
    expect(sceneBackground("sx", book)).toBe("Scena: „Stajnia” (Przybycie)");
  });
});

describe("fragmentSurroundings", () => {
  test.each([
    ["first occurrence", "aaXbbXcc", "X", 10, "aa", "bbXcc"],
    ["width limits both sides", "0123456789Q9876543210", "Q", 3, "789", "987"],
    ["quote at the start", "Qabc", "Q", 5, "", "abc"],
    ["no occurrence", "abc", "Z", 5, "", ""],
    ["empty quote", "abc", "", 5, "", ""],
    ["emoji at the edge of the width", "😀ab[Q]cd😀", "[Q]", 3, "ab", "cd"],
  ])("%s", (_name, text, quote, width, before, after) => {
    expect(fragmentSurroundings(text, quote, width)).toEqual({ before, after });
  });
});

describe("canon", () => {
  const numbers = sceneNumbers(book); // s1 1, s2 2, s3 3, s4 4
  test.each([
    ["plain", fact("f", "Janek żyje."), "- Janek żyje."],
    ["subjects, a missing one too", fact("f", "Są rodzeństwem.", { subjects: ["c1", "c5", "gone"] }), "- Są rodzeństwem. [dotyczy: Mira, Bez nazwy, (usunięte)]"],
    ["start and end", fact("f", "Most stoi.", { validFrom: "s2", validTo: "s4" }), "- Most stoi. (od sceny #2 do sceny #4)"],
    ["end only", fact("f", "Most stoi.", { validTo: "s3" }), "- Most stoi. (do sceny #3)"],
    ["start in the trash is left out", fact("f", "Koń jest w stajni.", { validFrom: "sx", subjects: ["c2"] }), "- Koń jest w stajni. [dotyczy: Olek]"],
  ])("fact line: %s", (_name, f, expected) => {
    expect(canonFactLine(f, numbers, book.entities)).toBe(expected);
  });

  test("scene facts: confirmed facts about cards the scene links to, with their validity there", () => {
    const state = {
      ...book,
      canon: {
        f1: fact("f1", "Mira zna hasło.", { subjects: ["c1"], validFrom: "s4" }),
        f2: fact("f2", "Targ spłonął.", { subjects: ["x", "c3"], validTo: "s1" }),
        f3: fact("f3", "Brat żyje.", { subjects: ["c4"], status: "proposed" }),
        f4: fact("f4", "Nieznajomy odchodzi.", { subjects: ["c9"] }),
        f5: fact("f5", "Dług jest spłacony.", { subjects: ["c6"], validFrom: "s1", validTo: "s4" }),
      },
    };
    // s2 stands at 3 in the world's time: after s1 (1), before s4 (4).
    expect(sceneFacts("s2", state)).toBe(
      "Fakty o postaciach i miejscach tej sceny (w jej momencie czasu):\n" +
        "- Mira zna hasło. — JESZCZE NIE obowiązuje w tej scenie\n" +
        "- Targ spłonął. — JUŻ NIE obowiązuje\n" +
        "- Dług jest spłacony. — obowiązuje",
    );
    expect(sceneFacts("s3", state)).toBe("");
    expect(sceneFacts("s4", { ...book, canon: { f3: state.canon.f3 } })).toBe("");
  });
});

describe("novelOverviewFrom", () => {
  test("no confirmed facts: empty canon, then every scene with its summary, plan or nothing", () => {
    const state = { ...book, canon: { p: fact("p", "Propozycja.", { status: "proposed" }) } };
    expect(novelOverviewFrom(new Map([["s3", "Ktoś wchodzi."], ["sx", "Kosz."]]), state).split("\n")).toEqual([
      "KANON: (pusty)",
      "STRESZCZENIA SCEN (numer = kolejność w książce):",
      "#1 „Brama”, Przybycie (dzień 1) [w chronologii świata: 2.]: Mira dociera do miasta.",
      "#2 „Targ”, Przybycie (dzień 2, rano) [w chronologii świata: 3.]: " + " Mira  szuka\tbrata. ",
      "#3 „Scena bez tytułu”, Przybycie [w chronologii świata: 1.]: Ktoś wchodzi.",
      "#4 „Most”, Rozdział 2: (brak streszczenia)",
    ]);
  });

  test("a scene whose rank equals its number gets no chronology note", () => {
    const plain = { ...book, scenes: {} };
    const lines = novelOverviewFrom(new Map(), plain).split("\n");
    expect(lines.filter((l) => l.includes("chronologii"))).toEqual([]);
    expect(lines[5]).toBe("#4 „Most”, Rozdział 2: (brak streszczenia)");
  });

  test("confirmed facts come first, in the state's order", () => {
    const state = {
      ...book,
      canon: {
        a: fact("a", "Mira ma klucz.", { subjects: ["c1"], validFrom: "s2" }),
        b: fact("b", "Odrzucony.", { status: "rejected" }),
        c: fact("c", "Miasto ma mury."),
      },
    };
    expect(novelOverviewFrom(new Map(), state).split("\n").slice(0, 4)).toEqual([
      "KANON (fakty zatwierdzone przez autora):",
      "- Mira ma klucz. [dotyczy: Mira] (od sceny #2)",
      "- Miasto ma mury.",
      "STRESZCZENIA SCEN (numer = kolejność w książce):",
    ]);
  });
});

describe("consistencyMessage", () => {
  test("the overview as a cacheable block, then the checked scene", () => {
    const state = { ...book, canon: { f: fact("f", "Mira zna hasło.", { subjects: ["c1"] }) } };
    const message = consistencyMessage("PRZEGLĄD", "s2", "Tekst.\n\nDalej.", state);
    expect(message.role).toBe("user");
    expect(message.content).toEqual([
      { type: "text", text: "PRZEGLĄD", cache_control: { type: "ephemeral" } },
      {
        type: "text",
        text:
          "SPRAWDZANA SCENA #2\n" +
          sceneBackground("s2", state) +
          "\nFakty o postaciach i miejscach tej sceny (w jej momencie czasu):\n- Mira zna hasło. — obowiązuje" +
          "\n\nTekst sceny:\n<<<\nTekst.\n\nDalej.\n>>>",
      },
    ]);
  });

  test("without facts the facts line is empty", () => {
    const [, second] = consistencyMessage("O", "s3", "T", book).content;
    expect(second!.text).toBe(`SPRAWDZANA SCENA #3\n${sceneBackground("s3", book)}\n\n\nTekst sceny:\n<<<\nT\n>>>`);
  });
});

describe("planOutlineFrom", () => {
  test("the tree, the threads and a plot structure", () => {
    const state = {
      ...book,
      nodes: { ...book.nodes, R2: { ...book.nodes.R2!, summary: "Powrót do domu." } },
      structures: { T2: structure("T2", "Drugi"), T1: { ...structure("T1", "Trzy akty"), createdAt: -1 } },
      beats: {
        b2: beat("b2", "T1", "Punkt zwrotny", "a1", 0.245),
        b1: beat("b1", "T1", "Ekspozycja", "a0", 0),
        b3: beat("b3", "T1", "Finał", "a2", null),
      },
      links: {
        ...book.links,
        P1: link("P1", "s1", "b2", "scena-punkt"),
        P2: link("P2", "nope", "b2", "scena-punkt"),
        P3: link("P3", "s4", "b1", "scena-punkt"),
      },
    };
    expect(planOutlineFrom(new Map([["s2", "Mira pyta o brata."]]), state).split("\n")).toEqual([
      "PLAN POWIEŚCI:",
      "Część pierwsza",
      "  Przybycie",
      "    - Scena „Brama” (1200 słów, Gotowa): Mira dociera do miasta.",
      "    - Scena „Targ” (35 słów, Szkic):  Mira  szuka\tbrata.  | Streszczenie: Mira pyta o brata.",
      "    - Scena „Scena bez tytułu” (0 słów, )",
      "  Rozdział 2 — Powrót do domu.",
      "    - Scena „Most” (0 słów, )",
      "",
      "WĄTKI:",
      "- Zaginiony brat (tajemnica, otwarty): Gdzie jest Janek? — sceny: Targ [trop], Most [rozwiązanie], ?",
      "- Dług (, ):  — sceny: Targ",
      "",
      "SCHEMAT „Trzy akty”:",
      "- Ekspozycja (zwykle ~0%): Most",
      "- Punkt zwrotny (zwykle ~25%): Brama, ?",
      "- Finał: brak przypisanych scen",
      "",
      "SCHEMAT „Drugi”:",
    ]);
  });

  test("a thread without scenes and a book without threads", () => {
    const alone = storyState({ nodes: [node("K", "chapter", null, "a0", { title: "Jedyny" })], entities: [card("w", "watek", "Cisza")] });
    expect(planOutlineFrom(new Map(), alone)).toBe("PLAN POWIEŚCI:\nJedyny\n\nWĄTKI:\n- Cisza (, ):  — sceny: brak");
    expect(planOutlineFrom(new Map(), storyState({}))).toBe("PLAN POWIEŚCI:");
  });
});

describe("chatContext", () => {
  test.each([
    ["plan", "", ""],
    ["zaznaczenie", "Jeden akapit.", "\n\nZaznaczony fragment:\n<<<\nJeden akapit.\n>>>"],
    ["zaznaczenie", "   ", ""],
  ] as const)("scope %s with selection %j", async (scope, selection, tail) => {
    expect(await chatContext("s2", scope, selection, book)).toBe(`Kontekst:\n${sceneBackground("s2", book)}${tail}`);
  });
});
