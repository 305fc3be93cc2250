// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { updateAiSettings } from "../../data/ai_settings";
import { getState } from "../../data/app_state";
import { trashNode } from "../../data/tree_ops";
import { host } from "../../host/api";
import { useTestHost } from "../../test/harness";
import { EXTRACT_PLACEHOLDER } from "./canon_tab";
import { CONS_TAB_KEY, ConsistencyView, shownConsTab } from "./consistency_view";
import { FindingsList, NO_FINDINGS, ON_PURPOSE_TITLE } from "./findings_list";
import { STRUCTURE_AI_HEADING } from "./structure_tab";
import { testNovel, withRows } from "./test_novel";

const current = useTestHost();

afterEach(() => cleanup());

describe("the tab shown", () => {
  it.each([
    [null, true, "kanon"],
    ["bzdura", true, "kanon"],
    ["sprawdzanie", true, "sprawdzanie"],
    ["sprawdzanie", false, "kanon"],
    ["watki", false, "watki"],
    ["struktura", false, "struktura"],
  ] as const)("remembered %s, assistant on %s: shows %s", (remembered, aiOn, shown) => {
    expect(shownConsTab(remembered, aiOn)).toBe(shown);
  });

  const tabs = () => screen.getAllByRole("tab").map((t) => t.textContent);
  const selected = () => screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true")!.textContent;

  it("follows the assistant's switch: with it off, a remembered check shows the canon without the AI parts", async () => {
    await testNovel();
    current().local.setItem(CONS_TAB_KEY, "sprawdzanie");
    updateAiSettings({ enabled: false });
    render(<ConsistencyView />);
    expect(tabs()).toEqual(["Kanon", "Wątki do domknięcia", "Struktura i tempo"]);
    expect(selected()).toBe("Kanon");
    expect(screen.queryByPlaceholderText(EXTRACT_PLACEHOLDER)).toBeNull();

    act(() => void updateAiSettings({ enabled: true }));
    expect(tabs()).toEqual(["Kanon", "Sprawdzanie spójności", "Wątki do domknięcia", "Struktura i tempo"]);
    expect(selected()).toBe("Sprawdzanie spójności");
    act(() => void updateAiSettings({ enabled: false }));
    expect(selected()).toBe("Kanon");
    // Only the author's choice is remembered, never what the switch showed.
    expect(current().local.getItem(CONS_TAB_KEY)).toBe("sprawdzanie");

    fireEvent.click(screen.getByRole("tab", { name: "Struktura i tempo" }));
    expect(current().local.getItem(CONS_TAB_KEY)).toBe("struktura");
    expect(screen.getByText("Długość rozdziałów")).toBeTruthy();
    expect(screen.queryByText(STRUCTURE_AI_HEADING)).toBeNull();
    act(() => void updateAiSettings({ enabled: true }));
    expect(screen.getByText(STRUCTURE_AI_HEADING)).toBeTruthy();
    await waitFor(() => expect(screen.getByRole("button", { name: "Oceń strukturę i tempo" })).toBeTruthy());
  });
});

describe("the findings", () => {
  const comment = (id: string, sceneId: string, category: string, confidence: string, createdAt: number, refs: string[] = [], status = "open") => ({
    sql: "INSERT INTO ai_comment (id, scene_id, quote, category, body, status, created_at, confidence, refs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
    params: [id, sceneId, `cytat ${id}`, category, `Problem ${id}.\n\nUzasadnienie: bo tak.`, status, createdAt, confidence, JSON.stringify(refs)],
  });

  const listed = () => [...document.querySelectorAll(".finding")].map((f) => f.getAttribute("data-comment-id"));
  const finding = (id: string) => document.querySelector(`.finding[data-comment-id="${id}"]`) as HTMLElement;
  const storedStatus = async (id: string) => (await host.query("SELECT status FROM ai_comment WHERE id = ?", [id]))[0]!.status;

  it("lists open findings of scenes in the book by scene number, then by creation", async () => {
    const n = await testNovel();
    await withRows([
      comment("C1", n.S2, "chronologia", "srednia", 10, [n.S2, n.S1, n.S3]),
      comment("C2", n.S1, "swiat", "wysoka", 20),
      comment("C3", n.S2, "logika", "niska", 5),
      comment("C7", n.S3, "wiedza", "niska", 1),
      // Not findings: an editorial comment, a consistency comment without a confidence, a closed one.
      comment("C4", n.S1, "styl", "wysoka", 1),
      comment("C5", n.S1, "spojnosc", "", 1),
      comment("C6", n.S1, "postacie", "srednia", 1, [], "resolved"),
    ]);
    render(<FindingsList />);
    expect(listed()).toEqual(["C2", "C3", "C1", "C7"]);
    expect(screen.getByText("Znalezione problemy (4)")).toBeTruthy();
    const c1 = finding("C1");
    expect(c1.querySelector(".comment-category")!.textContent).toBe("Chronologia");
    expect(c1.querySelector(".finding-confidence")!.textContent).toBe("pewność: średnia");
    expect(c1.className).toContain("confidence-srednia");
    expect(c1.querySelector(".comment-quote")!.textContent).toBe("„cytat C1”");
    expect(c1.querySelector(".comment-body")!.textContent).toBe("Problem C1.\n\nUzasadnienie: bo tak.");
    // The finding's own scene is never one to compare with.
    expect(c1.querySelector(".finding-refs")!.textContent).toBe("Por. sceny: #1 S1, #3 S3");

    // A finding of a scene sent to the trash leaves the list but stays a comment.
    await act(() => trashNode(n.S3));
    expect(listed()).toEqual(["C2", "C3", "C1"]);
    expect(getState().comments.C7).toBeDefined();
    expect(finding("C1").querySelector(".finding-refs")!.textContent).toBe("Por. sceny: #1 S1");

    fireEvent.click(within(finding("C1")).getByRole("button", { name: "#2 S2" }));
    expect(getState().activeComment).toBe("C1");
    await waitFor(() => expect(getState().view).toBe("tekst"));
  });

  it("closes a finding as fixed or as meant, and says so when none is left", async () => {
    const n = await testNovel();
    await withRows([comment("C1", n.S1, "spojnosc", "wysoka", 1), comment("C2", n.S2, "postacie", "niska", 2)]);
    render(<FindingsList />);
    fireEvent.click(within(finding("C1")).getByRole("button", { name: "✓ Poprawione" }));
    await waitFor(() => expect(listed()).toEqual(["C2"]));
    expect(await storedStatus("C1")).toBe("resolved");
    const meant = within(finding("C2")).getByRole("button", { name: "✕ To celowe" });
    expect(meant.title).toBe(ON_PURPOSE_TITLE);
    fireEvent.click(meant);
    await waitFor(() => expect(screen.getByText(NO_FINDINGS)).toBeTruthy());
    expect(await storedStatus("C2")).toBe("rejected");
    expect(screen.getByText("Znalezione problemy (0)")).toBeTruthy();
  });
});
