// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState } from "../data/app_state";
import { createCard, setCardValue, trashCard } from "../data/cards";
import { createLink } from "../data/links";
import { createNode } from "../data/tree_ops";
import { emptyNovel, titledScene, withRows } from "../test/card_fixture";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { THREAD_PALETTE } from "./thread_colors";
import { ROW_HEIGHT } from "./thread_matrix";
import { NO_THREADS, ThreadsView } from "./threads_view";

useTestHost();
cleanupAfterEach();

/** Chapter R1 with scenes a, b, c, d; chapter R2 with scene e. */
async function novel() {
  await emptyNovel();
  const r1 = await createNode("chapter", null);
  const r2 = await createNode("chapter", null);
  return { r1, r2, a: await titledScene(r1, "a"), b: await titledScene(r1, "b"), c: await titledScene(r1, "c"), d: await titledScene(r1, "d"), e: await titledScene(r2, "e") };
}

async function makeThread(name: string, values: Record<string, string> = {}): Promise<string> {
  const id = await createCard("watek", "t-watek", name);
  for (const [field, value] of Object.entries(values)) await setCardValue(id, field, value);
  return id;
}

const grid = () => screen.getByRole("grid", { name: "Wątki w rozdziałach" });
const activeCell = () => document.getElementById(grid().getAttribute("aria-activedescendant") ?? "");
const linkLabel = async (sceneId: string, threadId: string) =>
  (await host.query("SELECT attrs FROM link WHERE from_id = ? AND to_id = ? AND type = 'scena-watek'", [sceneId, threadId]))[0]?.attrs;

describe("the threads mode", () => {
  it("makes an open thread, selected with its name focused, and shows it without a status suffix", async () => {
    await novel();
    render(<ThreadsView />);
    expect(screen.getByText(NO_THREADS)).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText("+ Nowy wątek"));
    });
    await waitFor(() => expect(getState().entitySel.watek).not.toBeNull());
    const id = getState().entitySel.watek!;
    const [row] = await host.query("SELECT kind, name, template_id, fields FROM entity WHERE id = ?", [id]);
    expect(row).toMatchObject({ kind: "watek", name: "", template_id: "t-watek" });
    expect(JSON.parse(String(row!.fields)).values).toEqual({ status: "otwarty" });
    expect(document.activeElement).toBe(screen.getByLabelText("Nazwa wątku"));
    expect((screen.getByLabelText("Stan") as HTMLSelectElement).value).toBe("otwarty");
    expect(within(grid()).getByRole("rowheader").textContent).toBe("Bez nazwy · wątek");
    expect(screen.queryByText(/Otwarte tajemnice/)).toBeNull();
  });

  it("lists an open mystery from its earliest scene, counts the scenes of a chapter, stores a role and leaves the list when solved", async () => {
    const ids = await novel();
    const other = await makeThread("Romans");
    const id = await makeThread("Kto zabił", { typ: "tajemnica", status: "otwarty" });
    await createLink(ids.c, id, "scena-watek");
    await createLink(ids.a, id, "scena-watek");
    render(<ThreadsView />);
    const card = screen.getByText("Otwarte tajemnice i obietnice (1)").parentElement!;
    expect(within(card).getByText("od: a")).toBeTruthy();
    expect(within(card).getByText("Jakie pytanie zostawia czytelnikowi?")).toBeTruthy();

    // The detail: picking a scene links it, and the matrix dot grows with the chapter's scenes.
    fireEvent.click(within(card).getByRole("button", { name: /Kto zabił/ }));
    await waitFor(() => expect(getState().entitySel.watek).toBe(id));
    const picker = screen.getByLabelText("dodaj scenę…");
    fireEvent.focus(picker);
    fireEvent.change(picker, { target: { value: "d" } });
    await act(async () => {
      fireEvent.keyDown(picker, { key: "Enter" });
    });
    await waitFor(() => expect(screen.getByText("Sceny tego wątku (3)")).toBeTruthy());
    await createLink(ids.b, id, "scena-watek");
    await waitFor(() => expect(screen.getByRole("gridcell", { name: "Rozdział 1: 4 sceny" })).toBeTruthy());
    const dot = screen.getByRole("gridcell", { name: "Rozdział 1: 4 sceny" }) as HTMLElement;
    expect([dot.style.width, dot.getAttribute("title")]).toEqual(["18px", "Rozdział 1: 4 sceny"]);
    expect(dot.style.background).toBe("rgb(79, 127, 168)"); // the second thread by order key

    await act(async () => {
      fireEvent.change(screen.getByLabelText("Rola sceny „c” w wątku"), { target: { value: "zwrot" } });
    });
    await waitFor(async () => expect(JSON.parse(String(await linkLabel(ids.c, id)))).toEqual({ label: "zwrot" }));

    await act(async () => {
      fireEvent.change(screen.getByLabelText("Stan"), { target: { value: "rozwiązany" } });
    });
    await waitFor(() => expect(screen.queryByText(/Otwarte tajemnice/)).toBeNull());
    const rows = within(grid()).getAllByRole("rowheader").map((r) => r.textContent);
    expect(rows).toEqual(["Romans · wątek", "Kto zabił · tajemnica, rozwiązany"]);

    // Trashing the other thread keeps this one's colour.
    await trashCard(other);
    await waitFor(() => expect(within(grid()).getAllByRole("rowheader")).toHaveLength(1));
    expect((screen.getByRole("gridcell", { name: "Rozdział 1: 4 sceny" }) as HTMLElement).style.background).toBe("rgb(79, 127, 168)");
    expect(THREAD_PALETTE[1]).toBe("#4f7fa8");
  });

  it("unlinks a scene with its ×, and trashes the thread after the card confirmation", async () => {
    const ids = await novel();
    const fake = useFakePlatform();
    const id = await makeThread("Spisek");
    await createLink(ids.e, id, "scena-watek");
    await createLink(ids.a, id, "scena-watek");
    render(<ThreadsView />);
    fireEvent.click(within(grid()).getByText("Spisek"));
    await waitFor(() => expect(screen.getByText("Sceny tego wątku (2)")).toBeTruthy());
    expect(screen.getAllByRole("button", { name: /^a|^e/ }).map((b) => b.textContent)).toEqual(["aRozdział 1", "eRozdział 2"]);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Odłącz scenę „a” od wątku" }));
    });
    await waitFor(() => expect(screen.getByText("Sceny tego wątku (1)")).toBeTruthy());
    expect(await linkLabel(ids.a, id)).toBeUndefined();

    fake.answers.push("Do kosza");
    await act(async () => {
      fireEvent.click(screen.getByText("Do kosza"));
    });
    await waitFor(() => expect(getState().entities[id]!.deletedAt).not.toBeNull());
    expect(fake.messages.map((m) => m.options?.title)).toEqual(["Przenieść do kosza?"]);
    expect(getState().entitySel.watek).toBeNull();
    expect(screen.queryByLabelText("Nazwa wątku")).toBeNull();
    expect(screen.getByText(NO_THREADS)).toBeTruthy();
  });

  it("is walked with the arrow keys as one tab stop, Enter selecting the thread", async () => {
    const ids = await novel();
    const first = await makeThread("Pierwszy");
    await createLink(ids.a, first, "scena-watek");
    await createLink(ids.e, first, "scena-watek");
    const second = await makeThread("Drugi");
    await createLink(ids.b, second, "scena-watek");
    render(<ThreadsView />);
    expect(grid().tabIndex).toBe(0);
    expect(grid().querySelectorAll("[tabindex]")).toHaveLength(0);
    fireEvent.focus(grid());
    const steps: Array<[key: string, named: string]> = [
      ["ArrowRight", "Rozdział 1: 1 scena"],
      ["ArrowRight", "Rozdział 2: 1 scena"],
      ["ArrowRight", "Rozdział 2: 1 scena"],
      ["ArrowDown", "Rozdział 1: 1 scena"],
      ["ArrowLeft", "Drugi · wątek"],
      ["ArrowUp", "Pierwszy · wątek"],
    ];
    expect(activeCell()!.textContent).toBe("Pierwszy · wątek");
    for (const [key, named] of steps) {
      fireEvent.keyDown(grid(), { key });
      const cell = activeCell()!;
      expect(cell.getAttribute("aria-label") ?? cell.textContent).toBe(named);
      expect(cell.classList.contains("active")).toBe(true);
    }
    fireEvent.keyDown(grid(), { key: "ArrowDown" });
    await act(async () => {
      fireEvent.keyDown(grid(), { key: "Enter" });
    });
    await waitFor(() => expect(getState().entitySel.watek).toBe(second));
    expect((screen.getByLabelText("Nazwa wątku") as HTMLInputElement).value).toBe("Drugi");
  });

  it("draws only the rows in view of a long list, and keeps the cursor's row drawn", async () => {
    await emptyNovel();
    await withRows(`
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
      INSERT INTO entity (id, kind, name, fields, template_id, tags, folder, sort_key, created_at, updated_at)
      SELECT printf('T%04d', i), 'watek', printf('Wątek %d', i), '{"values":{},"extra":[]}', 't-watek', '[]', '', printf('a%04d', i), 0, 0 FROM n;
    `);
    render(<ThreadsView />);
    const drawn = () => within(grid()).getAllByRole("rowheader");
    expect(drawn().length).toBeLessThan(100);
    const body = grid().querySelector(".tm-body") as HTMLElement;
    expect(body.style.height).toBe(`${400 * ROW_HEIGHT}px`);
    fireEvent.focus(grid());
    fireEvent.keyDown(grid(), { key: "End" });
    expect(activeCell()!.textContent).toBe("Wątek 400 · wątek");
    expect(drawn().length).toBeLessThan(100);
  });
});
