// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState, selectNode } from "../data/app_state";
import { createCard, saveCardBody, setCardValue, trashCard } from "../data/cards";
import { createLink } from "../data/links";
import { flushAll } from "../data/save_queue";
import { saveSceneText } from "../data/scene_text";
import { createNovel } from "../data/session";
import { createNode } from "../data/tree_ops";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { chronoText, parseChrono } from "./chrono";
import { doc, p, t } from "../doc/test_docs";
import { Inspector } from "./scene_panel";
import { PreviewTab } from "./preview_tab";

useTestHost();

cleanupAfterEach();

async function scene(): Promise<string> {
  await createNovel("Plan");
  return getState().selectedId!;
}

describe("chronology number", () => {
  it.each([
    ["2,5", 2.5],
    ["  7 ", 7],
    ["12 dzień wojny", 12],
    ["-3", -3],
    [",5", 0.5],
    ["1,5,7", 1.5],
    ["abc", null],
    ["", null],
    ["   ", null],
  ])("%j is stored as %s", (text, value) => {
    expect(parseChrono(text)).toBe(value);
  });

  it("shows a stored number with a decimal comma, and nothing for none", () => {
    expect([chronoText(2.5), chronoText(-1), chronoText(null)]).toEqual(["2,5", "-1", ""]);
  });
});

describe("inspector", () => {
  it("writes the scene's plan fields, the chronology as a number, and keeps the typed text while focused", async () => {
    const id = await scene();
    render(<Inspector />);
    const chrono = screen.getByPlaceholderText("puste = tak jak w książce") as HTMLInputElement;
    fireEvent.focus(chrono);
    fireEvent.change(chrono, { target: { value: "12," } });
    await act(() => flushAll());
    expect(getState().scenes[id]!.chronoKey).toBe(12);
    expect(chrono.value).toBe("12,");
    fireEvent.change(chrono, { target: { value: "12,5" } });
    fireEvent.blur(chrono);
    await act(() => flushAll());
    expect(await host.query("SELECT chrono_key FROM scene WHERE node_id = ?", [id])).toEqual([{ chrono_key: 12.5 }]);

    fireEvent.change(screen.getByPlaceholderText("np. trzeci dzień oblężenia, noc"), { target: { value: "noc" } });
    fireEvent.change(screen.getByDisplayValue("Pomysł"), { target: { value: "szkic" } });
    await act(() => flushAll());
    await waitFor(() => expect(getState().scenes[id]).toMatchObject({ timeLabel: "noc", status: "szkic" }));
  });

  it("links characters through the picker, makes a new one from the typed name, and unlinks with ×", async () => {
    const id = await scene();
    const ola = await createCard("postac", "t-postac", "Ola Łęcka");
    render(<Inspector />);
    const picker = screen.getByLabelText("Postacie w scenie");
    fireEvent.focus(picker);
    fireEvent.change(picker, { target: { value: "OLA LECKA" } });
    const options = () => within(picker.parentElement!).queryAllByRole("option").map((o) => o.textContent);
    expect(options()).toEqual(["Ola Łęcka"]); // the same name in other case and without diacritics: nothing to make
    fireEvent.keyDown(picker, { key: "Enter" });
    await waitFor(() => expect(screen.getByText("Ola Łęcka").closest(".chip")).not.toBeNull());

    fireEvent.change(picker, { target: { value: "Jan Nowak" } });
    expect(options()).toEqual(["+ Utwórz „Jan Nowak”"]);
    fireEvent.keyDown(picker, { key: "Enter" });
    await waitFor(() => expect(screen.getByText("Jan Nowak")).toBeTruthy());
    const jan = Object.values(getState().entities).find((c) => c.name === "Jan Nowak")!;
    expect(jan).toMatchObject({ kind: "postac", templateId: "t-postac" });
    const linked = await host.query("SELECT to_id FROM link WHERE from_id = ? AND type = 'scena-postac' ORDER BY created_at", [id]);
    expect(linked.map((r) => r.to_id).sort()).toEqual([ola, jan.id].sort());

    fireEvent.click(within(screen.getByText("Ola Łęcka").closest(".chip")!).getByTitle("Usuń powiązanie"));
    await waitFor(() => expect([...document.querySelectorAll(".chip-open")].map((c) => c.textContent)).toEqual(["Jan Nowak"]));
    expect(await host.query("SELECT count(*) AS n FROM link WHERE to_id = ?", [ola])).toEqual([{ n: 0 }]);
  });

  it("offers places made from the locations template first, with their category, and keeps a trashed card's chip", async () => {
    const id = await scene();
    const zamek = await createCard("swiat", "t-przedmiot", "Amulet");
    const lodz = await createCard("swiat", "t-lokacja", "Łódź");
    await createCard("swiat", "t-lokacja", "Gdańsk");
    await createLink(id, zamek, "scena-miejsce");
    await trashCard(zamek);
    render(<Inspector />);
    const chip = screen.getByText("Amulet").closest(".chip")!;
    expect(chip.textContent).toBe("Amulet · w koszu×");
    const picker = screen.getByLabelText("Miejsce akcji");
    fireEvent.focus(picker);
    expect(within(picker.parentElement!).getAllByRole("option").map((o) => o.textContent)).toEqual(["Gdańsk · Lokacje", "Łódź · Lokacje"]);
    void lodz;
  });

  it("shows counts of an act or chapter with its scenes, and remembers a scene's version on request", async () => {
    const id = await scene();
    const chapterId = getState().nodes[id]!.parentId!;
    const second = await createNode("scene", chapterId);
    await saveSceneText(id, doc(p(t("raz dwa trzy"))), "raz dwa trzy", { words: 3, chars: 12 });
    await saveSceneText(second, doc(p(t("cztery"))), "cztery", { words: 1, chars: 6 });
    selectNode(chapterId);
    render(<Inspector />);
    expect(document.querySelector(".inspector-head")!.textContent).toBe("Rozdział");
    expect(document.querySelector(".inspector-counts")!.textContent).toBe("4 słowa · 18 znaków0,0 str. znorm. · 0,0 ark. · 2 sceny");
    expect(screen.getByPlaceholderText("O czym jest ta część")).toBeTruthy();
    expect(screen.queryByText("Historia zmian")).toBeNull();

    act(() => selectNode(id));
    fireEvent.click(screen.getByText("Zapamiętaj wersję"));
    await waitFor(async () =>
      expect(await host.query("SELECT reason, words FROM scene_revision WHERE scene_id = ? AND reason = 'recznie'", [id])).toEqual([
        { reason: "recznie", words: 3 },
      ]),
    );
  });

  it("asks for a selection when nothing usable is selected", async () => {
    await scene();
    act(() => selectNode(null));
    render(<Inspector />);
    expect(document.querySelector(".inspector-head")!.textContent).toBe("Szczegóły");
    expect(screen.getByText("Zaznacz scenę, rozdział albo akt, żeby zobaczyć i edytować jego plan.")).toBeTruthy();
  });
});

describe("preview tab", () => {
  it("lists cards and scenes, and shows a card's filled fields and text, or a scene's text, read-only", async () => {
    const id = await scene();
    const ola = await createCard("postac", "t-postac", "Ola");
    await createCard("notatka", "t-notatka", "");
    await setCardValue(ola, "rola", "bohaterka");
    await setCardValue(ola, "w-gone", "pole usunięte z szablonu");
    await saveCardBody(ola, doc(p(t("Opis Oli."))), "Opis Oli.");
    await saveSceneText(id, doc(p(t("Tekst sceny."))), "Tekst sceny.", { words: 2, chars: 12 });
    render(<PreviewTab />);
    const choice = screen.getByLabelText("Materiał odniesienia") as HTMLSelectElement;
    expect([...choice.querySelectorAll("optgroup")].map((g) => [g.label, [...g.querySelectorAll("option")].map((o) => o.textContent)])).toEqual([
      ["Kartoteki", ["Bez nazwy", "Ola"]],
      ["Sceny", ["Scena bez tytułu"]],
    ]);
    fireEvent.change(choice, { target: { value: `c:${ola}` } });
    await waitFor(() => expect(document.querySelector(".doc-view .ProseMirror")?.textContent).toBe("Opis Oli."));
    expect([...document.querySelectorAll(".preview-field")].map((f) => f.textContent)).toEqual(["Rola w historiibohaterka", "w-gonepole usunięte z szablonu"]);
    expect(document.querySelector(".doc-view .ProseMirror")!.getAttribute("contenteditable")).toBe("false");
    fireEvent.change(choice, { target: { value: `s:${id}` } });
    await waitFor(() => expect(document.querySelector(".doc-view .ProseMirror")?.textContent).toBe("Tekst sceny."));
    expect(document.querySelectorAll(".preview-field")).toHaveLength(0);
  });
});

