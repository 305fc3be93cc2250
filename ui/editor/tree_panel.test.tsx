// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { host } from "../host/api";
import { getState, selectNode } from "../data/app_state";
import { flushAll } from "../data/save_queue";
import { createNovel } from "../data/session";
import { createNode, trashNode, updateNode } from "../data/tree_ops";
import type { NodeMap } from "../data/tree_rules";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { collapsedKey } from "./collapsed_nodes";
import { dropCandidates, dropTarget, endZoneTarget } from "./tree_drag";
import { ROW_HEIGHT, TreePanel } from "./tree_panel";

const testHost = useTestHost();

cleanupAfterEach();

/** A book: act A with chapter K1 (scenes S1, S2); chapter K2 at the top level with scene S3. */
async function book(): Promise<Record<string, string>> {
  await createNovel("Drzewo");
  const firstChapter = getState().nodes[getState().selectedId!]!.parentId!;
  const ids: Record<string, string> = { K2: firstChapter, S3: getState().selectedId! };
  ids.A = await createNode("act", null);
  ids.K1 = await createNode("chapter", ids.A);
  ids.S1 = await createNode("scene", ids.K1);
  ids.S2 = await createNode("scene", ids.K1);
  for (const [name, id] of Object.entries(ids)) await updateNode(id, { title: name });
  return ids;
}

const rowTitles = () => [...document.querySelectorAll(".tree-row")].map((r) => r.querySelector(".tree-title, .tree-rename")!.textContent);
const row = (title: string) => [...document.querySelectorAll<HTMLElement>(".tree-row")].find((r) => r.querySelector(".tree-title")?.textContent === title)!;

describe("drop targets", () => {
  const nodes: NodeMap = {
    A: { id: "A", parentId: null, kind: "act", title: "", summary: "", sortKey: "a0", deletedAt: null },
    K: { id: "K", parentId: "A", kind: "chapter", title: "", summary: "", sortKey: "a0", deletedAt: null },
    L: { id: "L", parentId: null, kind: "chapter", title: "", summary: "", sortKey: "a1", deletedAt: null },
    S: { id: "S", parentId: "K", kind: "scene", title: "", summary: "", sortKey: "a0", deletedAt: null },
    T: { id: "T", parentId: "L", kind: "scene", title: "", summary: "", sortKey: "a0", deletedAt: null },
  };

  it.each([
    ["scene", 0.49, ["before"]],
    ["scene", 0.5, ["after"]],
    ["chapter", 0.1, ["before", "inside"]],
    ["chapter", 0.9, ["after", "inside"]],
    ["chapter", 0.4, ["inside", "before"]],
    ["act", 0.6, ["inside", "after"]],
  ] as const)("a %s row at %s offers %j", (kind, r, expected) => {
    expect(dropCandidates(kind, r)).toEqual(expected);
  });

  it.each([
    ["a scene over the upper half of a scene", "T", "S", 0.3, { targetId: "S", position: "before" }],
    ["a scene over a chapter's middle", "T", "K", 0.5, { targetId: "K", position: "inside" }],
    ["a scene over an act", "T", "A", 0.5, null],
    ["a chapter over the top edge of a chapter", "L", "K", 0.1, { targetId: "K", position: "before" }],
    ["a chapter over a scene", "L", "S", 0.5, null],
    ["an act over its own chapter", "A", "K", 0.5, null],
  ] as const)("%s", (_, dragged, over, r, expected) => {
    expect(dropTarget(nodes, dragged, over, r)).toEqual(expected);
  });

  it("the end zone takes acts and chapters, never scenes", () => {
    expect(endZoneTarget(nodes, "K")).toEqual({ targetId: null, position: "inside" });
    expect(endZoneTarget(nodes, "S")).toBeNull();
  });
});

describe("tree panel", () => {
  it("shows the tree in reading order with counts, and folds a node remembered per project", async () => {
    const ids = await book();
    await host.exec([{ sql: "INSERT INTO scene_text (scene_id, doc, words, chars, updated_at) VALUES (?, '{}', 1200, 7000, 1), (?, '{}', 34, 200, 1)", params: [ids.S1, ids.S2] }]);
    const { loadNovel } = await import("../data/session");
    await loadNovel(getState().project!.path);
    render(<TreePanel />);
    expect(rowTitles()).toEqual(["K2", "S3", "A", "K1", "S1", "S2"]);
    expect(row("A").querySelector(".tree-words")!.textContent).toBe("1234");
    expect(row("S1").querySelector(".tree-words")!.textContent).toBe("1200");
    expect(row("S3").querySelector(".tree-words")).toBeNull();

    fireEvent.click(row("A").querySelector(".tree-toggle")!);
    expect(rowTitles()).toEqual(["K2", "S3", "A"]);
    expect(JSON.parse(testHost().local.getItem(collapsedKey(getState().project!.path))!)).toEqual([ids.A]);
    cleanup();
    render(<TreePanel />);
    expect(rowTitles()).toEqual(["K2", "S3", "A"]);
    expect(row("A").querySelector(".tree-toggle")!.textContent).toBe("▶");
  });

  it("selects on click after writing pending saves, and adds inside a folded node, opening it", async () => {
    const ids = await book();
    testHost().local.setItem(collapsedKey(getState().project!.path), JSON.stringify([ids.K1]));
    render(<TreePanel />);
    fireEvent.click(row("K2"));
    await waitFor(() => expect(getState().selectedId).toBe(ids.K2));
    fireEvent.click(row("K1").querySelector('[title="Dodaj scenę"]')!);
    await waitFor(() => expect(rowTitles()).toEqual(["K2", "S3", "A", "K1", "S1", "S2", "Scena bez tytułu"]));
    expect(getState().nodes[getState().selectedId!]!.parentId).toBe(ids.K1);
  });

  it("renames with F2 and Enter, keeps Delete inside the rename field, and Escape leaves the title", async () => {
    const ids = await book();
    const fake = useFakePlatform();
    render(<TreePanel />);
    fireEvent.keyDown(row("S1"), { key: "F2" });
    const input = screen.getByLabelText("Nowy tytuł") as HTMLInputElement;
    expect(input.value).toBe("S1");
    fireEvent.keyDown(input, { key: "Delete" });
    fireEvent.change(input, { target: { value: "Świt" } });
    await act(async () => void fireEvent.keyDown(input, { key: "Enter" }));
    await waitFor(() => expect(getState().nodes[ids.S1!]!.title).toBe("Świt"));
    expect(fake.messages).toEqual([]);
    expect(getState().nodes[ids.S1!]!.deletedAt).toBeNull();
    expect(await host.query("SELECT title FROM node WHERE id = ?", [ids.S1])).toEqual([{ title: "Świt" }]);

    fireEvent.doubleClick(row("S2"));
    const again = screen.getByLabelText("Nowy tytuł") as HTMLInputElement;
    fireEvent.change(again, { target: { value: "nie to" } });
    fireEvent.keyDown(again, { key: "Escape" });
    expect(rowTitles()).toContain("S2");
    await flushAll();
    expect(getState().nodes[ids.S2!]!.title).toBe("S2");
  });

  it("Delete on a row asks, and moves the chapter to the trash with its scenes only when confirmed", async () => {
    const ids = await book();
    const fake = useFakePlatform();
    render(<TreePanel />);
    await act(async () => void fireEvent.keyDown(row("K1"), { key: "Delete" }));
    await waitFor(() => expect(fake.messages).toHaveLength(1));
    expect(fake.messages[0]!.options).toMatchObject({ title: "Przenieść do kosza?", buttons: { ok: "Do kosza", cancel: "Anuluj" } });
    expect(fake.messages[0]!.text).toBe("Przenieść do kosza rozdział „K1” razem z 2 scenami?\n\nZ kosza (na dole lewego panelu) można wszystko przywrócić.");
    expect(getState().nodes[ids.K1!]!.deletedAt).toBeNull();

    fake.answers.push("Do kosza");
    await act(async () => void fireEvent.keyDown(row("K1"), { key: "Delete" }));
    await waitFor(() => expect(rowTitles()).toEqual(["K2", "S3", "A"]));
    const trashed = await host.query("SELECT id FROM node WHERE deleted_at IS NOT NULL ORDER BY id");
    expect(trashed.map((r) => r.id)).toEqual([ids.K1, ids.S1, ids.S2].sort());
    expect(document.querySelector(".tree-trash-count")!.textContent).toBe("1");
  });

  it("counts the trash list: a chapter trashed with its scenes is one entry, a scene restored alone leaves the rest", async () => {
    const ids = await book();
    await trashNode(ids.S2!);
    // Two trash operations are told apart by their time; let the clock move on.
    const first = Date.now();
    while (Date.now() === first) await new Promise((r) => setTimeout(r, 1));
    await trashNode(ids.K1!);
    render(<TreePanel />);
    expect(document.querySelector(".tree-trash-count")!.textContent).toBe("2");
    fireEvent.click(document.querySelector(".tree-trash")!);
    await waitFor(() => expect(getState().showTrash).toBe(true));
    expect(document.querySelector(".tree-trash")!.classList.contains("on")).toBe(true);
  });

  it("drops a dragged scene inside a chapter and refuses it at the top level", async () => {
    const ids = await book();
    render(<TreePanel />);
    const drag = (from: HTMLElement, to: HTMLElement, r: number) => {
      const data = { setData: () => undefined, effectAllowed: "", dropEffect: "" };
      to.getBoundingClientRect = () => ({ top: 100, height: 20, left: 0, right: 200, bottom: 120, width: 200 }) as DOMRect;
      fireEvent.dragStart(from, { dataTransfer: data });
      const accepted = !fireEvent.dragOver(to, { dataTransfer: data, clientY: 100 + 20 * r });
      if (accepted) fireEvent.drop(to, { dataTransfer: data });
      fireEvent.dragEnd(from, { dataTransfer: data });
      return accepted;
    };
    expect(drag(row("S3"), document.querySelector(".tree-end")!, 0.5)).toBe(false);
    expect(drag(row("S3"), row("K1"), 0.5)).toBe(true);
    await waitFor(() => expect(rowTitles()).toEqual(["K2", "A", "K1", "S1", "S2", "S3"]));
    expect(getState().nodes[ids.S3!]!.parentId).toBe(ids.K1);
    expect(drag(row("K2"), document.querySelector(".tree-end")!, 0.5)).toBe(true);
    await waitFor(() => expect(rowTitles()).toEqual(["A", "K1", "S1", "S2", "S3", "K2"]));
    selectNode(null);
  });

  it("draws only the rows in view of a long tree, with room kept for the others", async () => {
    await createNovel("Długa");
    const chapterId = getState().nodes[getState().selectedId!]!.parentId!;
    const { host: h } = await import("../host/api");
    const { loadNovel } = await import("../data/session");
    const rows = Array.from({ length: 300 }, (_, i) => `('Z${String(i).padStart(3, "0")}', '${chapterId}', 'scene', 'S${i}', '', 'b${String(i).padStart(3, "0")}', NULL, 1, 1)`);
    await h.exec([{ sql: `INSERT INTO node (id, parent_id, kind, title, summary, sort_key, deleted_at, created_at, updated_at) VALUES ${rows.join(", ")}` }]);
    await loadNovel(getState().project!.path);
    selectNode(null);
    render(<TreePanel />);
    const body = document.querySelector<HTMLElement>(".tree-body")!;
    const drawn = () => document.querySelectorAll(".tree-row").length;
    const room = () => [...body.children].filter((c) => c.tagName === "DIV" && !c.classList.contains("tree-row") && !c.classList.contains("tree-end")).map((c) => (c as HTMLElement).style.height);
    expect(drawn()).toBeLessThan(100);
    expect(rowTitles()[0]).toBe("Rozdział 1");
    expect(room()[0]).toBe("0px");
    expect(parseInt(room()[1]!) / ROW_HEIGHT + drawn()).toBe(302);

    Object.defineProperty(body, "clientHeight", { value: 560, configurable: true });
    body.scrollTop = 200 * ROW_HEIGHT;
    await act(async () => {
      body.dispatchEvent(new Event("scroll"));
      await new Promise((r) => requestAnimationFrame(() => r(null)));
    });
    expect(rowTitles()).toContain("S199");
    expect(rowTitles()).not.toContain("S0");
    expect(parseInt(room()[0]!) / ROW_HEIGHT + drawn() + parseInt(room()[1]!) / ROW_HEIGHT).toBe(302);
  });
});
