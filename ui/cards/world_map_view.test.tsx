// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { host } from "../host/api";
import { getState, setState } from "../data/app_state";
import { createCard, trashCard } from "../data/cards";
import { addMarker, createMap, listMarkers, SHOWN_MAP_KEY } from "../data/maps";
import { emptyNovel } from "../test/card_fixture";
import { useFakePlatform } from "../test/fake_platform";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { draggedTo, isClick, pointOnPicture } from "./map_geometry";
import { WorldMapView } from "./world_map_view";

const current = useTestHost();
const PIC = "data:image/jpeg;base64,QUFB";
// The picture is drawn 400 × 200 at (100, 50).
const BOX = { left: 100, top: 50, width: 400, height: 200, right: 500, bottom: 250, x: 100, y: 50 };

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ ...BOX, toJSON: () => BOX } as DOMRect);
});
cleanupAfterEach(() => vi.restoreAllMocks());

const frame = () => document.querySelector(".map-frame") as HTMLElement;
/** The picture has come (jsdom loads no images): markers are drawn from then on. */
async function pictureLoaded() {
  const picture = await waitFor(() => {
    const img = document.querySelector("img.map-picture");
    if (!img) throw new Error("no picture yet");
    return img;
  });
  fireEvent.load(picture);
}
const marker = (name: string) => screen.getByRole("button", { name });
const storedMarkers = async () => (await host.query("SELECT entity_id, x, y FROM map_marker ORDER BY rowid")).map((r) => [r.entity_id, r.x, r.y]);

describe("the map geometry", () => {
  it.each([
    [300, 150, { x: 0.5, y: 0.5 }],
    [500, 250, { x: 1, y: 1 }],
    [40, 300, { x: 0, y: 1 }],
    [620, 10, { x: 1, y: 0 }],
  ])("a click at %i, %i is at %j of the picture", (cx, cy, at) => {
    expect(pointOnPicture(BOX, cx, cy)).toEqual(at);
  });

  it("drags stay on the picture, and a move within 0.005 is a click", () => {
    expect(draggedTo({ x: 0.9, y: 0.1 }, 200, -100, 400, 200)).toEqual({ x: 1, y: 0 });
    expect(draggedTo({ x: 0.5, y: 0.5 }, -100, 50, 400, 200)).toEqual({ x: 0.25, y: 0.75 });
    expect(isClick({ x: 0.5, y: 0.5 }, { x: 0.505, y: 0.495 })).toBe(true);
    expect(isClick({ x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5051 })).toBe(false);
  });
});

describe("the world map view", () => {
  it("without maps invites to load a picture", async () => {
    await emptyNovel();
    render(<WorldMapView />);
    expect(await screen.findByRole("heading", { name: "Mapa świata" })).toBeTruthy();
    expect(screen.getByText("Wczytaj obraz mapy (np. narysowany lub zeskanowany), a potem klikaj na niej, żeby oznaczać lokacje.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "+ Wczytaj obraz mapy…" })).toBeTruthy();
    expect((document.querySelector("input[type=file]") as HTMLInputElement).accept).toBe("image/*");
  });

  it("shows the remembered map, renames it with a trimmed name and deletes it with only its markers", async () => {
    const platform = useFakePlatform();
    await emptyNovel();
    const place = await createCard("swiat", "t-lokacja", "Gród");
    const north = await createMap("Północ", PIC);
    const south = await createMap("Południe", PIC);
    await addMarker(north, place, 0.1, 0.1);
    await addMarker(south, place, 0.9, 0.9);
    current().local.setItem(SHOWN_MAP_KEY, south);
    render(<WorldMapView />);
    const choice = (await screen.findByLabelText("Mapa")) as HTMLSelectElement;
    expect(choice.value).toBe(south);
    expect([...choice.options].map((o) => o.text)).toEqual(["Północ", "Południe"]);

    fireEvent.click(screen.getByTitle("Zmień nazwę"));
    const name = screen.getByRole("textbox", { name: "Nazwa mapy" }) as HTMLInputElement;
    expect(name.value).toBe("Południe");
    fireEvent.change(name, { target: { value: "  Południowe Wyspy " } });
    fireEvent.click(screen.getByRole("button", { name: "Zapisz" }));
    await waitFor(() => expect([...choice.options].map((o) => o.text)).toEqual(["Północ", "Południowe Wyspy"]));
    fireEvent.click(screen.getByTitle("Zmień nazwę"));
    fireEvent.change(screen.getByRole("textbox", { name: "Nazwa mapy" }), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Anuluj" }));
    expect(await host.query("SELECT name FROM world_map ORDER BY created_at")).toEqual([{ name: "Północ" }, { name: "Południowe Wyspy" }]);

    platform.answers.push("Usuń mapę");
    fireEvent.click(screen.getByRole("button", { name: "Usuń mapę" }));
    await waitFor(() => expect((screen.getByLabelText("Mapa") as HTMLSelectElement).options.length).toBe(1));
    expect(platform.messages[0]).toMatchObject({
      text: "Usunąć mapę „Południowe Wyspy” razem ze znacznikami? Lokacje w kartotece zostaną.",
      options: { title: "Usunąć mapę?" },
    });
    expect((screen.getByLabelText("Mapa") as HTMLSelectElement).value).toBe(north);
    expect(await storedMarkers()).toEqual([[place, 0.1, 0.1]]);
  });

  it("places a marker through the picker at the clicked point, drags it within the picture and opens its card", async () => {
    useFakePlatform();
    await emptyNovel();
    await createCard("swiat", "t-lokacja", "Ruiny");
    const port = await createCard("swiat", "t-lokacja", "Port");
    await createCard("swiat", null, "Cech");
    const map = await createMap("Mapa", PIC);
    setState({ view: "swiat", worldMap: true, charMap: true });
    render(<WorldMapView />);
    await screen.findByLabelText("Mapa");
    await pictureLoaded();

    fireEvent.click(frame(), { clientX: 200, clientY: 100 });
    const input = screen.getByPlaceholderText("która lokacja?");
    fireEvent.focus(input);
    expect(within(screen.getByRole("listbox")).getAllByRole("option").map((o) => o.textContent)).toEqual(["Port · Lokacje", "Ruiny · Lokacje", "Cech · Bez kategorii"]);
    fireEvent.click(screen.getByRole("option", { name: /Port/ }));
    await waitFor(async () => expect(await storedMarkers()).toEqual([[port, 0.25, 0.25]]));
    expect(screen.queryByPlaceholderText("która lokacja?")).toBeNull();
    const dot = await waitFor(() => marker("Port"));
    expect(dot.title).toBe("Port — prawy klik usuwa znacznik");
    expect(dot.style.left).toBe("25%");

    fireEvent.click(frame(), { clientX: 480, clientY: 60 });
    fireEvent.click(screen.getByRole("button", { name: "Anuluj" }));
    expect(screen.queryByPlaceholderText("która lokacja?")).toBeNull();

    // Only the primary button drags.
    fireEvent.pointerDown(marker("Port"), { button: 2, pointerId: 1, clientX: 200, clientY: 100 });
    fireEvent.pointerMove(frame(), { pointerId: 1, clientX: 400, clientY: 100 });
    fireEvent.pointerUp(frame(), { pointerId: 1, clientX: 400, clientY: 100 });
    expect(marker("Port").style.left).toBe("25%");
    fireEvent.pointerDown(marker("Port"), { button: 0, pointerId: 2, clientX: 200, clientY: 100 });
    fireEvent.pointerMove(frame(), { pointerId: 2, clientX: 900, clientY: 150 });
    fireEvent.pointerUp(frame(), { pointerId: 2, clientX: 900, clientY: 150 });
    await waitFor(async () => expect(await storedMarkers()).toEqual([[port, 1, 0.5]]));

    fireEvent.pointerDown(marker("Port"), { button: 0, pointerId: 3, clientX: 500, clientY: 150 });
    fireEvent.pointerMove(frame(), { pointerId: 3, clientX: 501, clientY: 151 });
    fireEvent.pointerUp(frame(), { pointerId: 3, clientX: 501, clientY: 151 });
    await waitFor(() => expect(getState().worldMap).toBe(false));
    expect(getState()).toMatchObject({ charMap: false, view: "swiat", entitySel: { swiat: port } });
    expect((await listMarkers(map)).map((m) => [m.x, m.y])).toEqual([[1, 0.5]]);
  });

  it("greys a trashed card's marker and deletes a marker on right-click after asking", async () => {
    const platform = useFakePlatform();
    await emptyNovel();
    const tower = await createCard("swiat", "t-lokacja", "Wieża");
    const bridge = await createCard("swiat", "t-lokacja", "Most");
    const map = await createMap("Mapa", PIC);
    await addMarker(map, tower, 0.2, 0.2);
    await addMarker(map, bridge, 0.6, 0.6);
    render(<WorldMapView />);
    await pictureLoaded();
    await waitFor(() => marker("Wieża"));
    await act(() => trashCard(tower));
    expect(marker("Wieża").classList.contains("gone")).toBe(true);
    expect(marker("Most").classList.contains("gone")).toBe(false);

    // A trashed card's marker opens nothing.
    setState({ worldMap: true });
    fireEvent.keyDown(marker("Wieża"), { key: "Enter" });
    fireEvent.contextMenu(marker("Most")); // answered "Anuluj"
    await waitFor(() => expect(platform.messages.length).toBe(1));
    expect(await storedMarkers()).toHaveLength(2);
    platform.answers.push("Usuń");
    const menu = fireEvent.contextMenu(marker("Most"));
    expect(menu).toBe(false); // the web view's own menu is held back
    await waitFor(async () => expect(await storedMarkers()).toEqual([[tower, 0.2, 0.2]]));
    expect(platform.messages.map((m) => [m.text, m.options?.title])).toEqual([
      ["Usunąć znacznik „Most” z mapy?", "Usunąć znacznik?"],
      ["Usunąć znacznik „Most” z mapy?", "Usunąć znacznik?"],
    ]);
    expect(getState().worldMap).toBe(true);
  });
});
