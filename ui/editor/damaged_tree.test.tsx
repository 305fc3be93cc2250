// @vitest-environment jsdom
// The tree of a damaged file draws, and every node of it can be found there.
import { render } from "@testing-library/react";
import { expect, it } from "vitest";
import { getState } from "../data/app_state";
import { openNovel } from "../data/session";
import { useDamagedCorpus } from "../test/damaged_corpus";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { TreePanel } from "./tree_panel";

const testHost = useTestHost();
const damagedCopy = useDamagedCorpus();
cleanupAfterEach();

const rowTitles = () => [...document.querySelectorAll(".tree-row .tree-title")].map((r) => r.textContent);

it.each([
  ["parent-cycle", ["Tytuł C1", "Tytuł S1", "Tytuł S2", "Tytuł C2", "Tytuł S3"]],
  ["missing-parent", ["Tytuł C1", "Tytuł S1", "Tytuł S2", "Tytuł C2", "Tytuł S3"]],
  ["scene-under-scene", ["Tytuł C1", "Tytuł S1", "Tytuł S2", "Tytuł C2", "Tytuł S3"]],
])("draws every node of %s once", async (name, titles) => {
  await openNovel(damagedCopy(name, testHost().dataDir));
  render(<TreePanel />);
  expect(rowTitles()).toEqual(titles);
});

it("draws a chapter of ten thousand scenes from its first rows", async () => {
  await openNovel(damagedCopy("many-siblings", testHost().dataDir));
  expect(Object.keys(getState().nodes)).toHaveLength(10_005);
  render(<TreePanel />);
  const titles = rowTitles();
  expect(titles.slice(0, 6)).toEqual(["Tytuł C1", "Tytuł S1", "Tytuł S2", "Tytuł C2", "Tytuł S3", "Scena 1"]);
  // Only what is near the window is drawn.
  expect(titles.length).toBeLessThan(1_000);
}, 60_000);
