// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState, setState } from "../data/app_state";
import { createCard, selectCard, setCardValue, trashCard } from "../data/cards";
import { createLink } from "../data/links";
import { flushAll } from "../data/save_queue";
import { newTemplate, saveTemplate } from "../data/templates";
import { emptyNovel } from "../test/card_fixture";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { CardListPanel } from "./card_list_panel";
import { RelationsPanel } from "./relations_panel";
import { TemplateDialog } from "./template_dialog";

useTestHost();
cleanupAfterEach();

async function storedFields(templateId: string): Promise<unknown> {
  const [row] = await host.query("SELECT fields FROM template WHERE id = ?", [templateId]);
  return JSON.parse(String(row!.fields));
}

describe("the template dialog", () => {
  it("keeps the options line as typed while it has the focus and splits it when left or on Enter", async () => {
    await emptyNovel();
    render(<TemplateDialog kind="postac" onClose={() => undefined} />);
    const line = screen.getByLabelText("Możliwe wartości") as HTMLInputElement;
    expect(line.value).toBe("żyje, nie żyje, zaginiona, nieznany");

    fireEvent.focus(line);
    for (const typed of ["żyje, nie żyje,", "żyje, nie żyje, ", "żyje, nie żyje, w ukryciu", "żyje, nie żyje, w ukryciu,, "]) {
      fireEvent.change(line, { target: { value: typed } });
      expect(line.value).toBe(typed);
    }
    expect(getState().templates["t-postac"]!.fields[1]!.options).toEqual(["żyje", "nie żyje", "zaginiona", "nieznany"]);

    await act(async () => {
      fireEvent.blur(line);
      await flushAll();
    });
    expect(line.value).toBe("żyje, nie żyje, w ukryciu");
    expect(getState().templates["t-postac"]!.fields[1]!.options).toEqual(["żyje", "nie żyje", "w ukryciu"]);
    expect(((await storedFields("t-postac")) as { options?: string[] }[])[1]!.options).toEqual(["żyje", "nie żyje", "w ukryciu"]);

    fireEvent.focus(line);
    fireEvent.change(line, { target: { value: " jedna ,dwie " } });
    await act(async () => {
      fireEvent.keyDown(line, { key: "Enter" });
      await flushAll();
    });
    expect(line.value).toBe("jedna, dwie");
    expect(getState().templates["t-postac"]!.fields[1]!.options).toEqual(["jedna", "dwie"]);
  });

  it("adds, reorders and removes fields, saving the whole template each time", async () => {
    await emptyNovel();
    render(<TemplateDialog kind="postac" onClose={() => undefined} />);
    const labels = () => screen.getAllByLabelText("Nazwa pola").map((e) => (e as HTMLInputElement).value);
    expect(labels()).toHaveLength(10);
    expect((screen.getAllByTitle("W górę")[0] as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getAllByTitle("W dół")[9] as HTMLButtonElement).disabled).toBe(true);

    await act(async () => {
      fireEvent.click(screen.getByText("+ Dodaj pole"));
      await flushAll();
    });
    expect(labels().at(-1)).toBe("Nowe pole");
    const added = getState().templates["t-postac"]!.fields.at(-1)!;
    expect(added).toMatchObject({ label: "Nowe pole", type: "long" });
    expect(added.id).toMatch(/^p-[0-9a-z]{8}$/);

    await act(async () => {
      fireEvent.click(screen.getAllByTitle("W górę")[10]!);
      fireEvent.click(screen.getAllByTitle("Usuń pole")[0]!);
      await flushAll();
    });
    const ids = ((await storedFields("t-postac")) as { id: string }[]).map((f) => f.id);
    expect(ids).toEqual(["status", "rola", "wyglad", "charakter", "motywacje", "leki", "biografia", "wiedza", added.id, "rozwoj"]);
    expect(getState().templates["t-postac"]!.fields.map((f) => f.id)).toEqual(ids);
  });

  it("refuses to delete a category some card uses, even from the trash, and deletes an unused one after asking", async () => {
    await emptyNovel();
    const fake = useFakePlatform();
    const used = newTemplate("swiat", "Statki");
    await saveTemplate(used);
    await trashCard(await createCard("swiat", used.id, "Wrak"));
    const unused = newTemplate("swiat", "Pusta");
    await saveTemplate(unused);
    render(<TemplateDialog kind="swiat" onClose={() => undefined} />);

    const chosen = () => (screen.getByLabelText("Nazwa kategorii") as HTMLInputElement).value;
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Statki" }));
    });
    await waitFor(() => expect(chosen()).toBe("Statki"));
    await act(async () => {
      fireEvent.click(screen.getByText("Usuń kategorię"));
    });
    await waitFor(() => expect(fake.messages).toHaveLength(1));
    expect(fake.messages[0]).toMatchObject({
      text: "W tej kategorii są jeszcze elementy (także w koszu). Przenieś je najpierw do innej kategorii.",
      options: { title: "Nie można usunąć" },
    });
    expect(getState().templates[used.id]).toBeDefined();

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Pusta" }));
    });
    await waitFor(() => expect(chosen()).toBe("Pusta"));
    fake.answers.push("Usuń");
    await act(async () => {
      fireEvent.click(screen.getByText("Usuń kategorię"));
    });
    await waitFor(() => expect(getState().templates[unused.id]).toBeUndefined());
    expect(fake.messages[1]).toMatchObject({ text: "Usunąć kategorię „Pusta”?", options: { title: "Usunąć kategorię?" } });
    expect(await host.query("SELECT id FROM template WHERE id = ?", [unused.id])).toEqual([]);
  });
});

describe("the relations panel", () => {
  it("edits the label on the source side and shows it with ← on the target side", async () => {
    await emptyNovel();
    const ola = await createCard("postac", "t-postac", "Ola");
    const jan = await createCard("postac", "t-postac", "Jan");
    await createCard("postac", "t-postac", "Ewa");
    await createLink(ola, jan, "powiazanie", "siostra");
    selectCard("postac", jan);
    const view = render(<RelationsPanel kind="postac" />);

    const back = screen.getByText("← siostra");
    expect(back.getAttribute("title")).toBe("Opis wpisany w kartotece „Ola”");
    expect(view.container.querySelector(".relation-row input")).toBeNull();

    // Offered: cards not yet related either way, never the card itself.
    const picker = screen.getByPlaceholderText("z kim / z czym…");
    fireEvent.focus(picker);
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Ewa · Postać"]);

    act(() => selectCard("postac", ola));
    const label = screen.getByLabelText("Opis powiązania z: Jan") as HTMLInputElement;
    expect(label.value).toBe("siostra");
    fireEvent.change(label, { target: { value: "starsza siostra" } });
    await act(async () => {
      fireEvent.blur(label);
      await flushAll();
    });
    expect(await host.query("SELECT attrs FROM link")).toEqual([{ attrs: '{"label":"starsza siostra"}' }]);
  });

  it("relates a new card made from the typed text with the trimmed label", async () => {
    await emptyNovel();
    const port = await createCard("swiat", "t-lokacja", "Port");
    selectCard("swiat", port);
    render(<RelationsPanel kind="swiat" />);
    fireEvent.change(screen.getByPlaceholderText("relacja, np. siostra"), { target: { value: "  obok  " } });
    const picker = screen.getByPlaceholderText("z kim / z czym…");
    fireEvent.change(picker, { target: { value: "Latarnia" } });
    await act(async () => {
      fireEvent.click(screen.getByText("+ Utwórz „Latarnia”"));
    });
    await waitFor(() => expect(Object.values(getState().links)).toHaveLength(1));
    const made = Object.values(getState().entities).find((c) => c.name === "Latarnia")!;
    expect(made).toMatchObject({ kind: "swiat", templateId: "t-lokacja" });
    expect(Object.values(getState().links)[0]).toMatchObject({ fromId: port, toId: made.id, type: "powiazanie", label: "obok" });
    expect((screen.getByPlaceholderText("relacja, np. siostra") as HTMLInputElement).value).toBe("");
  });

  it("adds tags without a leading # and never twice", async () => {
    await emptyNovel();
    const ola = await createCard("postac", "t-postac", "Ola");
    selectCard("postac", ola);
    render(<RelationsPanel kind="postac" />);
    const input = screen.getByPlaceholderText("dodaj tag i Enter");
    for (const typed of ["#główna", "  ", "główna", "rodzina "]) {
      fireEvent.change(input, { target: { value: typed } });
      await act(async () => {
        fireEvent.keyDown(input, { key: "Enter" });
        await new Promise((r) => setTimeout(r, 0));
      });
    }
    await waitFor(() => expect(getState().entities[ola]!.tags).toEqual(["główna", "rodzina"]));
  });

  it("a tag's × is named for the tag it removes, and removes only that one", async () => {
    await emptyNovel();
    const ola = await createCard("postac", "t-postac", "Ola");
    setState((s) => ({ entities: { ...s.entities, [ola]: { ...s.entities[ola]!, tags: ["główna", "rodzina"] } } }));
    selectCard("postac", ola);
    render(<RelationsPanel kind="postac" />);
    const remove = screen.getByRole("button", { name: "Usuń znacznik #rodzina" });
    expect(remove.getAttribute("title")).toBe("Usuń znacznik");
    expect(screen.queryByTitle("Usuń powiązanie")).toBeNull();
    fireEvent.click(remove);
    await waitFor(() => expect(getState().entities[ola]!.tags).toEqual(["główna"]));
  });
});

describe("the card list", () => {
  it("filters by name or tag, a chip by its exact tag, and shows statuses other than „żyje”", async () => {
    await emptyNovel();
    const ola = await createCard("postac", "t-postac", "Ola");
    await createCard("postac", "t-postac", "Łucja");
    const jan = await createCard("postac", "t-postac", "Jan");
    await setCardValue(ola, "status", "nie żyje");
    await setCardValue(jan, "status", "żyje");
    setState((s) => ({ entities: { ...s.entities, [jan]: { ...s.entities[jan]!, tags: ["łotr"] } } }));
    const view = render(<CardListPanel kind="postac" />);
    const names = () => [...view.container.querySelectorAll(".card-row-name")].map((e) => e.textContent);
    expect(names()).toEqual(["Jan", "Łucja", "Ola"]);
    expect([...view.container.querySelectorAll(".card-row-status")].map((e) => e.textContent)).toEqual(["nie żyje"]);

    fireEvent.change(screen.getByPlaceholderText("Filtruj…"), { target: { value: "LU" } });
    await waitFor(() => expect(names()).toEqual(["Łucja"]));
    fireEvent.change(screen.getByPlaceholderText("Filtruj…"), { target: { value: "lot" } });
    await waitFor(() => expect(names()).toEqual(["Jan"]));
    fireEvent.change(screen.getByPlaceholderText("Filtruj…"), { target: { value: "" } });
    fireEvent.click(within(view.container.querySelector(".tag-chips")!).getByText("#łotr"));
    await waitFor(() => expect(names()).toEqual(["Jan"]));
    fireEvent.click(within(view.container.querySelector(".tag-chips")!).getByText("#łotr"));
    await waitFor(() => expect(names()).toHaveLength(3));
  });

  it("asks before the trash on Delete and trashes only when told", async () => {
    await emptyNovel();
    const fake = useFakePlatform();
    const ola = await createCard("postac", "t-postac", "Ola");
    selectCard("postac", ola);
    const view = render(<CardListPanel kind="postac" />);
    const row = view.container.querySelector(".card-row")!;

    fake.answers.push("Anuluj");
    await act(async () => {
      fireEvent.keyDown(row, { key: "Delete" });
    });
    await waitFor(() => expect(fake.messages).toHaveLength(1));
    expect(getState().entities[ola]!.deletedAt).toBeNull();
    expect(fake.messages[0]).toMatchObject({
      text: "Przenieść do kosza: postać „Ola”?\n\nZ kosza (na dole lewego panelu) można ją przywrócić razem z powiązaniami.",
      options: { title: "Przenieść do kosza?", buttons: { ok: "Do kosza", cancel: "Anuluj" } },
    });

    fake.answers.push("Do kosza");
    await act(async () => {
      fireEvent.keyDown(row, { key: "Delete" });
    });
    await waitFor(() => expect(getState().entities[ola]!.deletedAt).not.toBeNull());
    expect(getState().entitySel.postac).toBeNull();
    await waitFor(() => expect(view.container.querySelector(".card-list-empty")?.textContent).toBe("Nie ma jeszcze postaci. Kliknij +, żeby dodać pierwszą."));
  });
});
