// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { getState } from "../../data/app_state";
import { createFact } from "../../data/canon";
import { trashCard } from "../../data/cards";
import { trashNode } from "../../data/tree_ops";
import { host } from "../../host/api";
import { useFakePlatform } from "../../test/fake_platform";
import { useTestHost } from "../../test/harness";
import { ADD_FACT, ALL_FACTS, CanonTab, NO_CONFIRMED } from "./canon_tab";
import { FACT_PLACEHOLDER, SUBJECT_PLACEHOLDER } from "./fact_form";
import { factRows, testNovel, withRows } from "./test_novel";

useTestHost();

afterEach(() => cleanup());

const textInput = () => screen.getByPlaceholderText(FACT_PLACEHOLDER) as HTMLInputElement;
const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;
const selectedText = (label: string) => select(label).selectedOptions[0]!.textContent;
const saveButton = () => screen.getByRole("button", { name: "Zapisz" }) as HTMLButtonElement;
const factRow = async (id: string) => (await waitFor(() => document.querySelector(`.fact-row[data-fact-id="${id}"]`)!)) as HTMLElement;
const storedFact = async (id: string) => (await host.query("SELECT * FROM canon_fact WHERE id = ?", [id]))[0]!;

function pickSubject(name: string): void {
  const picker = screen.getByPlaceholderText(SUBJECT_PLACEHOLDER);
  fireEvent.focus(picker);
  fireEvent.change(picker, { target: { value: name } });
  fireEvent.click(screen.getByRole("option", { name: new RegExp(`^${name}`) }));
}

describe("the fact form", () => {
  it("adds a confirmed fact of the author's, its source the scene it holds from, saved by Enter", async () => {
    const n = await testNovel();
    render(<CanonTab aiOn={false} />);
    expect(screen.getByText(NO_CONFIRMED)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: ADD_FACT }));
    expect(document.activeElement).toBe(textInput());
    expect(selectedText("Rodzaj faktu")).toMatch(/^Stan postaci — np\. ginie/);
    expect(selectedText("obowiązuje od")).toBe("zawsze");
    expect(selectedText("do")).toBe("końca");

    fireEvent.change(textInput(), { target: { value: "  Miron wie o liście  " } });
    fireEvent.change(select("Rodzaj faktu"), { target: { value: "wiedza" } });
    fireEvent.change(select("obowiązuje od"), { target: { value: n.S2 } });
    fireEvent.change(select("do"), { target: { value: n.S3 } });
    // Notes are never what a fact concerns; a chosen card leaves the list.
    const picker = screen.getByPlaceholderText(SUBJECT_PLACEHOLDER);
    fireEvent.focus(picker);
    expect(within(screen.getByRole("listbox")).getAllByRole("option").map((o) => o.textContent)).toEqual(["Mira · Postać", "Miron · Postać", "Port · Element świata"]);
    pickSubject("Miron");
    pickSubject("Port");
    fireEvent.focus(picker);
    expect(within(screen.getByRole("listbox")).getAllByRole("option").map((o) => o.textContent)).toEqual(["Mira · Postać"]);
    fireEvent.keyDown(textInput(), { key: "Enter" });

    await waitFor(() => expect(Object.keys(getState().canon)).toHaveLength(1));
    const id = Object.keys(getState().canon)[0]!;
    expect(await storedFact(id)).toMatchObject({
      text: "Miron wie o liście",
      kind: "wiedza",
      subjects: JSON.stringify([n.miron, n.port]),
      source_scene: n.S2,
      valid_from: n.S2,
      valid_to: n.S3,
      status: "confirmed",
      origin: "author",
      note: "",
    });
    await waitFor(() => expect(document.querySelector(".fact-form")).toBeNull());
    expect(screen.getByText("Zatwierdzone (1)")).toBeTruthy();
    expect((await factRow(id)).textContent).toContain("od #2 S2");
  });

  it("saves nothing while the text is blank, by the button or by Enter", async () => {
    await testNovel();
    render(<CanonTab aiOn={false} />);
    fireEvent.click(screen.getByRole("button", { name: ADD_FACT }));
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(textInput(), { target: { value: "   " } });
    expect(saveButton().disabled).toBe(true);
    fireEvent.keyDown(textInput(), { key: "Enter" });
    fireEvent.change(textInput(), { target: { value: "Mira żyje" } });
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Anuluj" }));
    expect(document.querySelector(".fact-form")).toBeNull();
    expect(await host.query("SELECT id FROM canon_fact")).toEqual([]);
  });

  it("keeps a start scene that went to the trash when only the wording is fixed", async () => {
    const n = await testNovel();
    const id = await createFact({ text: "Mira ginię", kind: "stan", subjects: [n.mira], sourceScene: n.S2, validFrom: n.S2, validTo: n.S3 });
    await trashNode(n.S2);
    render(<CanonTab aiOn={false} />);
    // S2 is out of the book: S3 is now #2.
    expect((await factRow(id)).textContent).toContain("od #? S2");
    expect((await factRow(id)).textContent).toContain("do #2 S3");
    fireEvent.click(within(await factRow(id)).getByTitle("Edytuj"));
    expect(selectedText("obowiązuje od")).toBe("#? S2");
    expect(selectedText("do")).toBe("#2 S3");
    expect([...select("do").options].map((o) => o.textContent)).toEqual(["końca", "#1 S1", "#2 S3"]);
    fireEvent.change(textInput(), { target: { value: "Mira ginie" } });
    fireEvent.click(saveButton());

    await waitFor(() => expect(getState().canon[id]!.text).toBe("Mira ginie"));
    expect(await storedFact(id)).toMatchObject({ text: "Mira ginie", valid_from: n.S2, valid_to: n.S3, source_scene: n.S2, subjects: JSON.stringify([n.mira]) });
  });

  it("leaves subjects it could not read as stored while they are not changed", async () => {
    const n = await testNovel();
    await withRows(factRows([{ id: "F1", text: "Stary zapis", subjects: "{nie-lista", status: "proposed", origin: "ai", validFrom: n.S1, createdAt: 1 }]));
    render(<CanonTab aiOn={false} />);
    fireEvent.click(within(await factRow("F1")).getByTitle("Edytuj"));
    fireEvent.change(textInput(), { target: { value: "Nowy zapis" } });
    fireEvent.change(select("Rodzaj faktu"), { target: { value: "zasada" } });
    fireEvent.keyDown(textInput(), { key: "Enter" });
    await waitFor(() => expect(getState().canon.F1!.text).toBe("Nowy zapis"));
    // Only the form's fields changed: status, origin, source and subjects stay.
    expect(await storedFact("F1")).toMatchObject({ text: "Nowy zapis", kind: "zasada", subjects: "{nie-lista", status: "proposed", origin: "ai", source_scene: n.S1 });
  });
});

describe("the canon's sections", () => {
  /** Facts about Mira and Miron in each status, written out of creation order. */
  async function sixFacts() {
    const n = await testNovel();
    await withRows(
      factRows([
        { id: "F6", text: "Mira zna szyfr", subjects: [n.mira], status: "proposed", origin: "ai", createdAt: 10 },
        { id: "F5", text: "Miron ma klucz", subjects: [n.miron], status: "proposed", origin: "ai", createdAt: 20 },
        { id: "F4", text: "Mira mieszka w porcie", subjects: [n.mira, n.port], createdAt: 30 },
        { id: "F3", text: "Magia działa nocą", subjects: [], createdAt: 40 },
        { id: "F2", text: "Mira jest jedynaczką", subjects: [n.mira], status: "rejected", origin: "ai", createdAt: 50 },
        { id: "F1", text: "Miron nie żyje", subjects: [n.miron, "01GONE0000000000000000CARD"], status: "rejected", origin: "ai", createdAt: 60 },
      ]),
    );
    return n;
  }

  const shown = () =>
    [...document.querySelectorAll(".canon-section")].map((section) => ({
      head: section.querySelector("h3")!.textContent,
      facts: [...section.querySelectorAll(".fact-text")].map((e) => e.textContent),
      empty: section.querySelector(".cons-empty")?.textContent ?? null,
    }));

  it.each([
    {
      subject: null,
      sections: [
        { head: "Propozycje AI do przejrzenia (2)", facts: ["Mira zna szyfr", "Miron ma klucz"], empty: null },
        { head: "Zatwierdzone (2)", facts: ["Mira mieszka w porcie", "Magia działa nocą"], empty: null },
        { head: "▸Odrzucone (2)", facts: [], empty: null },
      ],
    },
    {
      subject: "Mira",
      sections: [
        { head: "Propozycje AI do przejrzenia (1)", facts: ["Mira zna szyfr"], empty: null },
        { head: "Zatwierdzone (1)", facts: ["Mira mieszka w porcie"], empty: null },
        { head: "▸Odrzucone (1)", facts: [], empty: null },
      ],
    },
    {
      subject: "Miron",
      sections: [
        { head: "Propozycje AI do przejrzenia (1)", facts: ["Miron ma klucz"], empty: null },
        { head: "Zatwierdzone (0)", facts: [], empty: NO_CONFIRMED },
        { head: "▸Odrzucone (1)", facts: [], empty: null },
      ],
    },
    {
      subject: "Port",
      sections: [
        { head: "Zatwierdzone (1)", facts: ["Mira mieszka w porcie"], empty: null },
      ],
    },
  ])("shows the facts about $subject (none: all) in each section, by creation", async ({ subject, sections }) => {
    const n = await sixFacts();
    render(<CanonTab aiOn={false} />);
    const filter = screen.getByLabelText("Fakty o") as HTMLSelectElement;
    // A card that is gone is no entry; the others go by name.
    expect([...filter.options].map((o) => o.textContent)).toEqual([ALL_FACTS, "Mira", "Miron", "Port"]);
    if (subject) fireEvent.change(filter, { target: { value: { Mira: n.mira, Miron: n.miron, Port: n.port }[subject] } });
    expect(shown()).toEqual(sections);
  });

  it("folds the rejected facts away until asked, and drops a trashed card from the filter and the rows", async () => {
    const n = await sixFacts();
    render(<CanonTab aiOn={false} />);
    fireEvent.change(screen.getByLabelText("Fakty o"), { target: { value: n.miron } });
    fireEvent.click(screen.getByRole("button", { name: /Odrzucone \(1\)/ }));
    expect(shown()[2]!.facts).toEqual(["Miron nie żyje"]);
    const row = await factRow("F1");
    expect(within(row).getByRole("button", { name: "Przywróć" })).toBeTruthy();
    expect(within(row).queryByRole("button", { name: "✓ Zatwierdź" })).toBeNull();
    expect(row.textContent).toContain("· zaproponowane przez AI");

    await act(() => trashCard(n.miron));
    const filter = screen.getByLabelText("Fakty o") as HTMLSelectElement;
    expect([...filter.options].map((o) => o.textContent)).toEqual([ALL_FACTS, "Mira", "Port"]);
    expect(filter.value).toBe("");
    expect(shown()[0]!.head).toBe("Propozycje AI do przejrzenia (2)");
    expect(within(await factRow("F5")).queryByRole("button", { name: "Miron" })).toBeNull();
  });
});

describe("a fact's actions", () => {
  const fake = useFakePlatform();

  it("confirms and rejects a proposal and restores a rejected one, and deletes only after the question", async () => {
    await twoProposals();
    render(<CanonTab aiOn={false} />);
    fireEvent.click(within(await factRow("P1")).getByRole("button", { name: "✓ Zatwierdź" }));
    await waitFor(() => expect(screen.getByText("Zatwierdzone (1)")).toBeTruthy());
    fireEvent.click(within(await factRow("P2")).getByRole("button", { name: "✕ Odrzuć" }));
    await waitFor(() => expect(screen.getByText(/Odrzucone \(1\)/)).toBeTruthy());
    expect(screen.queryByText(/Propozycje AI/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Odrzucone/ }));
    fireEvent.click(within(await factRow("P2")).getByRole("button", { name: "Przywróć" }));
    await waitFor(() => expect(screen.getByText("Propozycje AI do przejrzenia (1)")).toBeTruthy());
    expect((await host.query("SELECT id, status FROM canon_fact ORDER BY id")).map((r) => r.status)).toEqual(["confirmed", "proposed"]);

    fake.answers.push("No");
    fireEvent.click(within(await factRow("P1")).getByTitle("Usuń"));
    await waitFor(() => expect(fake.messages).toHaveLength(1));
    expect(fake.messages[0]).toMatchObject({ text: "Usunąć ten fakt z kanonu?", options: { title: "Usunąć fakt?", buttons: "yesNo" } });
    expect(getState().canon.P1).toBeDefined();
    fake.answers.push("Yes");
    fireEvent.click(within(await factRow("P1")).getByTitle("Usuń"));
    await waitFor(() => expect(getState().canon.P1).toBeUndefined());
    expect(await host.query("SELECT id FROM canon_fact")).toEqual([{ id: "P2" }]);
  });

  async function twoProposals() {
    const n = await testNovel();
    await withRows(
      factRows([
        { id: "P1", text: "Mira zna szyfr", subjects: [n.mira], status: "proposed", origin: "ai", createdAt: 1 },
        { id: "P2", text: "Miron ma klucz", subjects: [n.miron], status: "proposed", origin: "ai", createdAt: 2 },
      ]),
    );
  }
});
