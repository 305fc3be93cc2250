// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { host } from "../../host/api";
import { getState } from "../../data/app_state";
import { flushAll, isSavePending } from "../../data/save_queue";
import { createNovel } from "../../data/session";
import { updateNode } from "../../data/tree_ops";
import { useTestHost } from "../../test/harness";
import { cleanupAfterEach } from "../../test/render_hooks";
import { AutoField } from "./auto_field";
import { Chip } from "./chip";
import { pickerEntries, type PickerOption } from "./picker_entries";
import { PickerField } from "./picker_field";

useTestHost();

cleanupAfterEach(() => vi.useRealTimers());

async function storedTitle(id: string): Promise<unknown> {
  return (await host.query("SELECT title FROM node WHERE id = ?", [id]))[0]?.title;
}

describe("auto-saving field", () => {
  it("writes what is typed through the save queue, at once when the field is left", async () => {
    await createNovel("Pola");
    const id = getState().selectedId!;
    render(<AutoField value="" label="Tytuł" onSave={(text) => updateNode(id, { title: text })} />);
    const input = screen.getByLabelText("Tytuł");
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "Świt" } });
    fireEvent.change(input, { target: { value: "Świt nad Wisłą" } });
    expect(isSavePending()).toBe(true);
    expect(getState().saveStatus).toBe("saving");
    await act(async () => {
      fireEvent.blur(input);
      await flushAll();
    });
    expect(await storedTitle(id)).toBe("Świt nad Wisłą");
    expect(isSavePending()).toBe(false);
  });

  it("writes the pending text when it is removed", async () => {
    await createNovel("Pola");
    const id = getState().selectedId!;
    const view = render(<AutoField value="" label="Tytuł" onSave={(text) => updateNode(id, { title: text })} />);
    fireEvent.change(screen.getByLabelText("Tytuł"), { target: { value: "Zmierzch" } });
    view.unmount();
    await flushAll();
    expect(await storedTitle(id)).toBe("Zmierzch");
  });

  it("follows an outside change only while no save of its own is pending", async () => {
    const saved: string[] = [];
    const onSave = (text: string) => void saved.push(text);
    const view = render(<AutoField value="a" label="Pole" multiline rows={2} onSave={onSave} />);
    const area = screen.getByLabelText("Pole") as HTMLTextAreaElement;
    expect(area.tagName).toBe("TEXTAREA");
    view.rerender(<AutoField value="z zewnątrz" label="Pole" multiline rows={2} onSave={onSave} />);
    expect(area.value).toBe("z zewnątrz");

    fireEvent.change(area, { target: { value: "moje" } });
    view.rerender(<AutoField value="inna zmiana" label="Pole" multiline rows={2} onSave={onSave} />);
    expect(area.value).toBe("moje");
    await act(() => flushAll());
    expect(saved).toEqual(["moje"]);
  });

  it("keeps a focused text that already means the stored value", async () => {
    const meansSame = (text: string, value: string) => parseFloat(text.replace(",", ".")) === parseFloat(value);
    const props = { label: "Liczba", onSave: () => undefined, sameMeaning: meansSame };
    const view = render(<AutoField value="" {...props} />);
    const input = screen.getByLabelText("Liczba") as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "12," } });
    await act(() => flushAll());
    view.rerender(<AutoField value="12" {...props} />);
    expect(input.value).toBe("12,");
    // A value it does not mean replaces it, and so does any value once the field is left.
    view.rerender(<AutoField value="7" {...props} />);
    expect(input.value).toBe("7");
    fireEvent.change(input, { target: { value: "3," } });
    await act(() => flushAll());
    fireEvent.blur(input);
    view.rerender(<AutoField value="3" {...props} />);
    expect(input.value).toBe("3");
  });
});

const cards: PickerOption[] = [
  { id: "1", label: "Łucja", hint: "Lokacje" },
  { id: "2", label: "Łukasz" },
  { id: "3", label: "Zofia Żak" },
];

describe("picker entries", () => {
  it.each([
    ["", true, ["1", "2", "3"]],
    ["  lu ", true, ["1", "2", "+lu"]],
    ["ŻAK", true, ["3", "+ŻAK"]],
    ["łucja", true, ["1"]],
    ["LUCJA", true, ["1"]],
    ["nikt", false, []],
    ["nikt", true, ["+nikt"]],
    ["   ", true, ["1", "2", "3"]],
  ])("for %j (create offered: %s) lists %j", (input, canCreate, expected) => {
    const got = pickerEntries(cards, input, canCreate).map((e) => ("create" in e ? `+${e.create}` : e.option.id));
    expect(got).toEqual(expected);
  });

  it("lists at most 30 options, then the create entry", () => {
    const many = Array.from({ length: 40 }, (_, i) => ({ id: String(i), label: `Karta ${i}` }));
    const entries = pickerEntries(many, "karta", true);
    expect(entries).toHaveLength(31);
    expect(entries[30]).toEqual({ create: "karta" });
    expect(pickerEntries(many, "karta", false)).toHaveLength(30);
  });
});

describe("picker field", () => {
  function setup(closeOnPick = false) {
    const picked: string[] = [];
    const created: string[] = [];
    render(
      <PickerField
        options={cards}
        placeholder="dodaj postać…"
        closeOnPick={closeOnPick}
        onPick={(id) => picked.push(id)}
        onCreate={(text) => created.push(text)}
      />,
    );
    const input = screen.getByPlaceholderText("dodaj postać…") as HTMLInputElement;
    return { picked, created, input };
  }

  const items = () => screen.queryAllByRole("option").map((li) => li.textContent);

  it("stays open when the focus comes back before the list would close", () => {
    vi.useFakeTimers();
    const { input } = setup();
    fireEvent.focus(input);
    fireEvent.blur(input);
    fireEvent.focus(input);
    act(() => void vi.advanceTimersByTime(500));
    expect(items()).toEqual(["Łucja · Lokacje", "Łukasz", "Zofia Żak"]);
  });

  it("opens on focus, moves the highlight with the arrows within the list and picks with Enter", () => {
    const { picked, input } = setup();
    expect(items()).toEqual([]);
    fireEvent.focus(input);
    expect(items()).toEqual(["Łucja · Lokacje", "Łukasz", "Zofia Żak"]);
    for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp"]) fireEvent.keyDown(input, { key });
    expect(screen.getByRole("option", { selected: true }).textContent).toBe("Łukasz");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(picked).toEqual(["2"]);
    expect(input.value).toBe("");
    expect(screen.getByRole("option", { selected: true }).textContent).toBe("Łucja · Lokacje");
  });

  it("highlights the first entry when typing, offers creating, and closes with Escape", () => {
    const { created, input } = setup();
    fireEvent.focus(input);
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.change(input, { target: { value: "Nowa osoba " } });
    expect(items()).toEqual(["+ Utwórz „Nowa osoba”"]);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(created).toEqual(["Nowa osoba"]);
    fireEvent.change(input, { target: { value: "zak" } });
    expect(items()).toEqual(["Zofia Żak", "+ Utwórz „zak”"]);
    fireEvent.keyDown(input, { key: "Escape" });
    expect(items()).toEqual([]);
  });

  it("picks a clicked entry without taking the focus from the input, and may close after a pick", () => {
    const { picked, input } = setup(true);
    input.focus();
    fireEvent.focus(input);
    const option = screen.getAllByRole("option")[2]!;
    const press = fireEvent.mouseDown(option);
    expect(press).toBe(false); // default prevented: the focus stays in the input
    fireEvent.click(option);
    expect(picked).toEqual(["3"]);
    expect(items()).toEqual([]);
    expect(document.activeElement).not.toBe(input);
  });

  it("closes 150 ms after losing the focus", () => {
    vi.useFakeTimers();
    const { input } = setup();
    fireEvent.focus(input);
    fireEvent.blur(input);
    act(() => void vi.advanceTimersByTime(149));
    expect(items()).toHaveLength(3);
    act(() => void vi.advanceTimersByTime(1));
    expect(items()).toEqual([]);
  });
});

describe("chip", () => {
  it("opens with a click and removes the link with its ×; without an open action it is disabled", () => {
    const done: string[] = [];
    const view = render(<Chip text="Ola" hint="w koszu" onOpen={() => done.push("open")} onRemove={() => done.push("remove")} />);
    fireEvent.click(screen.getByText("Ola"));
    fireEvent.click(screen.getByTitle("Usuń powiązanie"));
    expect(done).toEqual(["open", "remove"]);
    expect(screen.getByRole("button", { name: /Ola/ }).textContent).toBe("Ola · w koszu");
    view.rerender(<Chip text="Ola" />);
    expect((screen.getByRole("button", { name: "Ola" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTitle("Usuń powiązanie")).toBeNull();
  });

  it("names its × after the linked thing when told, keeping the tooltip", () => {
    const done: string[] = [];
    render(<Chip text="Bal" onRemove={() => done.push("remove")} removeLabel="Usuń scenę „Bal” z punktu" />);
    const remove = screen.getByRole("button", { name: "Usuń scenę „Bal” z punktu" });
    expect(remove.getAttribute("title")).toBe("Usuń powiązanie");
    fireEvent.click(remove);
    expect(done).toEqual(["remove"]);
  });
});
