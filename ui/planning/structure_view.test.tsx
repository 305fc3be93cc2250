// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState } from "../data/app_state";
import { createLink } from "../data/links";
import { BEAT_LINK, beatsOf, createStructure, structuresInOrder } from "../data/plot";
import { flushAll } from "../data/save_queue";
import { createNode, trashNode } from "../data/tree_ops";
import { emptyNovel, titledScene } from "../test/card_fixture";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { PICKER_TEXT } from "./scheme_picker";
import { STRUCTURE_SETTING } from "./scheme_choice";
import { StructureView } from "./structure_view";

const testHost = useTestHost();
cleanupAfterEach();

/** A chapter of n scenes titled "Scena 1" … "Scena n", in that order. */
async function scenes(n: number): Promise<string[]> {
  const chapter = await createNode("chapter", null);
  const out: string[] = [];
  for (let i = 1; i <= n; i++) {
    out.push(await titledScene(chapter, `Scena ${i}`));
  }
  return out;
}

const beatRow = (title: string) => screen.getByRole("region", { name: title });
const beatTitles = () => [...document.querySelectorAll<HTMLInputElement>("input.beat-title")].map((i) => i.value);

describe("the scheme picker", () => {
  it("comes without a way back when there is no scheme, and a double click makes one scheme", async () => {
    await emptyNovel();
    render(<StructureView />);
    expect(screen.getByText(PICKER_TEXT)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Anuluj" })).toBeNull();
    const card = screen.getByRole("button", { name: /^Struktura trzech aktów/ });
    expect(card.textContent).toContain("9 punktów");
    expect(screen.getByRole("button", { name: /Własny schemat/ }).textContent).toContain("Pusty — dodasz własne punkty.");

    await act(async () => {
      fireEvent.click(card);
      fireEvent.click(card);
    });
    await waitFor(() => expect(beatTitles()).toHaveLength(9));
    const [made] = structuresInOrder();
    expect(Object.keys(getState().structures)).toEqual([made!.id]);
    expect((await host.query("SELECT id FROM plot_structure")).map((r) => r.id)).toEqual([made!.id]);
    expect(testHost().local.getItem(STRUCTURE_SETTING)).toBe(made!.id);
    expect(within(beatRow("Ekspozycja")).getByTitle("Gdzie ten punkt zwykle wypada").textContent).toBe("~0%");

    // With a scheme the picker may be left without choosing.
    fireEvent.click(screen.getByRole("button", { name: "+ Inny schemat" }));
    expect(document.activeElement).toBe(screen.getByRole("button", { name: /^Struktura trzech aktów/ }));
    fireEvent.click(screen.getByRole("button", { name: "Anuluj" }));
    expect(beatTitles()).toHaveLength(9);
    expect(document.activeElement).toBe(screen.getByRole("combobox", { name: "Schemat" }));
  });

  it("names a scheme of the author's own and shows it with no beats", async () => {
    await emptyNovel();
    render(<StructureView />);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: /Własny schemat/ }));
    });
    await waitFor(() => expect((screen.getByRole("textbox", { name: "Nazwa schematu" }) as HTMLInputElement).value).toBe("Mój schemat"));
    expect(beatTitles()).toEqual([]);
  });
});

describe("the scheme shown", () => {
  it("falls back to the oldest after a deletion without forgetting the choice, then to the picker", async () => {
    await emptyNovel();
    const fake = useFakePlatform();
    const older = await createStructure("freytag");
    const newer = await createStructure("piec-aktow");
    testHost().local.setItem(STRUCTURE_SETTING, newer);
    render(<StructureView />);
    expect(beatTitles()[0]).toBe("Akt I — Ekspozycja");

    // "No" keeps it.
    fireEvent.click(screen.getByRole("button", { name: "Usuń schemat" }));
    await waitFor(() => expect(fake.messages).toHaveLength(1));
    expect(fake.messages[0]).toEqual({
      text: "Usunąć schemat „Struktura pięciu aktów”? Sceny zostaną, znikną tylko przypisania do punktów.",
      options: { title: "Usunąć schemat?", kind: "warning", buttons: "yesNo" },
    });
    expect(getState().structures[newer]).toBeTruthy();

    fake.answers.push("Yes");
    fireEvent.click(screen.getByRole("button", { name: "Usuń schemat" }));
    await waitFor(() => expect(beatTitles()[0]).toBe("Wprowadzenie"));
    expect(testHost().local.getItem(STRUCTURE_SETTING)).toBe(newer);
    expect((screen.getByRole("combobox", { name: "Schemat" }) as HTMLSelectElement).value).toBe(older);

    fake.answers.push("Yes");
    fireEvent.click(screen.getByRole("button", { name: "Usuń schemat" }));
    await waitFor(() => expect(screen.getByText(PICKER_TEXT)).toBeTruthy());
    expect(screen.queryByRole("button", { name: "Anuluj" })).toBeNull();
    expect(await host.query("SELECT id FROM plot_beat")).toEqual([]);
  });

  it("shows and remembers the scheme chosen in the toolbar", async () => {
    await emptyNovel();
    await createStructure("freytag");
    const second = await createStructure("story-circle");
    render(<StructureView />);
    expect(beatTitles()[0]).toBe("Wprowadzenie");
    fireEvent.change(screen.getByRole("combobox", { name: "Schemat" }), { target: { value: second } });
    expect(beatTitles()[0]).toBe("1. Strefa komfortu");
    expect(testHost().local.getItem(STRUCTURE_SETTING)).toBe(second);
  });
});

describe("a beat", () => {
  // Eleven scenes by number sit at 0%, 10%, … 100%; "Pierwszy punkt zwrotny" usually falls at 25%.
  it.each([
    ["scenes at 30% and 60%: far", [3, 6], "u Ciebie 45%", true],
    ["scenes at 20% and 50%: near", [2, 5], "u Ciebie 35%", false],
    ["scenes at 30% and 50%: exactly 15 points off, not more", [3, 5], "u Ciebie 40%", false],
  ])("%s", async (_name, at, text, far) => {
    await emptyNovel();
    const ids = await scenes(11);
    const scheme = await createStructure("trzy-akty");
    const beat = beatsOf(scheme).find((b) => b.title === "Pierwszy punkt zwrotny")!;
    for (const i of at) await createLink(ids[i]!, beat.id, BEAT_LINK);
    render(<StructureView />);
    const mean = within(beatRow("Pierwszy punkt zwrotny")).getByTitle("Gdzie wypadają przypisane sceny");
    expect(mean.textContent).toBe(text);
    expect(mean.classList.contains("far")).toBe(far);
  });

  it("assigns scenes with the picker, shows them in reading order, and leaves trashed ones out", async () => {
    await emptyNovel();
    const ids = await scenes(5);
    const scheme = await createStructure("trzy-akty");
    render(<StructureView />);
    const row = beatRow("Punkt środkowy");
    expect(screen.getByText(/Scen bez przypisania: 5 z 5\.$/)).toBeTruthy();

    const picker = within(row).getByRole("textbox", { name: "Przypisz scenę do punktu „Punkt środkowy”" });
    fireEvent.focus(picker);
    fireEvent.change(picker, { target: { value: "Scena 4" } });
    expect(within(row).getByRole("option").textContent).toBe("Scena 4 · 75%");
    await act(async () => {
      fireEvent.keyDown(picker, { key: "Enter" });
    });
    fireEvent.change(picker, { target: { value: "Scena 2" } });
    await act(async () => {
      fireEvent.keyDown(picker, { key: "Enter" });
    });
    const chips = () => [...row.querySelectorAll(".chip-open")].map((c) => c.textContent);
    await waitFor(() => expect(chips()).toEqual(["Scena 2 · 25%", "Scena 4 · 75%"]));
    expect(within(row).getByTitle("Gdzie wypadają przypisane sceny").textContent).toBe("u Ciebie 50%");
    expect(screen.getByText(/Scen bez przypisania: 3 z 5\.$/)).toBeTruthy();
    const beatId = beatsOf(scheme).find((b) => b.title === "Punkt środkowy")!.id;
    const stored = await host.query("SELECT from_id FROM link WHERE type = ? AND to_id = ? ORDER BY from_id", [BEAT_LINK, beatId]);
    expect(stored.map((r) => r.from_id)).toEqual([ids[1], ids[3]].sort());

    // Trashed, the fourth scene leaves the chips and the mean; the positions of the rest follow.
    await act(() => trashNode(ids[3]!));
    expect(chips()).toEqual(["Scena 2 · 33%"]);
    expect(within(row).getByTitle("Gdzie wypadają przypisane sceny").textContent).toBe("u Ciebie 33%");
    expect(screen.getByText(/Scen bez przypisania: 3 z 4\.$/)).toBeTruthy();

    // The chip's "×" takes the link away.
    await act(async () => {
      fireEvent.click(within(row).getByRole("button", { name: "Usuń scenę „Scena 2” z punktu" }));
    });
    await waitFor(() => expect(chips()).toEqual([]));
    expect(within(row).queryByTitle("Gdzie wypadają przypisane sceny")).toBeNull();
  });

  it("writes only its own column from each field", async () => {
    await emptyNovel();
    const scheme = await createStructure("trzy-akty");
    const beat = beatsOf(scheme)[0]!;
    render(<StructureView />);
    const row = beatRow("Ekspozycja");
    const title = within(row).getByRole("textbox", { name: "Tytuł punktu" });
    const description = within(row).getByRole("textbox", { name: "Opis punktu" });
    // The title waits in the save queue while the description is written first;
    // the title's save must not carry back the description it was drawn with.
    fireEvent.change(title, { target: { value: "Początek" } });
    fireEvent.change(description, { target: { value: "Nowy opis." } });
    await act(async () => {
      fireEvent.blur(description);
      await flushAll();
    });
    const [row1] = await host.query("SELECT title, description FROM plot_beat WHERE id = ?", [beat.id]);
    expect(row1).toEqual({ title: "Początek", description: "Nowy opis." });
  });

  it("moves, adds and deletes beats, keeping the focus where the author works", async () => {
    await emptyNovel();
    const fake = useFakePlatform();
    await createStructure("freytag");
    render(<StructureView />);
    expect(within(beatRow("Wprowadzenie")).getByRole("button", { name: "W górę" })).toHaveProperty("disabled", true);
    expect(within(beatRow("Rozwiązanie (katastrofa)")).getByRole("button", { name: "W dół" })).toHaveProperty("disabled", true);

    const down = within(beatRow("Wprowadzenie")).getByRole("button", { name: "W dół" });
    down.focus();
    await act(async () => {
      fireEvent.click(down);
    });
    await waitFor(() => expect(beatTitles().slice(0, 2)).toEqual(["Akcja wznosząca", "Wprowadzenie"]));
    expect(document.activeElement).toBe(within(beatRow("Wprowadzenie")).getByRole("button", { name: "W dół" }));

    await act(async () => {
      fireEvent.click(within(beatRow("Punkt kulminacyjny")).getByRole("button", { name: "Dodaj punkt poniżej" }));
    });
    await waitFor(() => expect(beatTitles()[3]).toBe("Nowy punkt"));
    await waitFor(() => expect(document.activeElement).toBe(document.querySelectorAll("input.beat-title")[3]));
    expect(within(beatRow("Nowy punkt")).queryByTitle("Gdzie ten punkt zwykle wypada")).toBeNull();

    fake.answers.push("Yes");
    await act(async () => {
      fireEvent.click(within(beatRow("Punkt kulminacyjny")).getByRole("button", { name: "Usuń punkt" }));
    });
    await waitFor(() => expect(beatTitles()).toEqual(["Akcja wznosząca", "Wprowadzenie", "Nowy punkt", "Akcja opadająca", "Rozwiązanie (katastrofa)"]));
    expect(fake.messages.at(-1)).toEqual({
      text: "Usunąć punkt „Punkt kulminacyjny”?",
      options: { title: "Usunąć punkt?", kind: undefined, buttons: "yesNo" },
    });
    await waitFor(() => expect(document.activeElement).toBe(document.querySelectorAll("input.beat-title")[2]));

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "+ Dodaj punkt" }));
    });
    await waitFor(() => expect(beatTitles()).toHaveLength(6));
    expect(beatTitles()[5]).toBe("Nowy punkt");
    const stored = await host.query("SELECT title FROM plot_beat ORDER BY sort_key");
    expect(stored.map((r) => r.title)).toEqual(beatTitles());
  });
});
