// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { getState, setState } from "../data/app_state";
import { createCard, setCardValue } from "../data/cards";
import { createLink } from "../data/links";
import { readRelmapPositions } from "../data/relmap";
import { emptyNovel } from "../test/card_fixture";
import { useTestHost } from "../test/harness";
import { cleanupAfterEach } from "../test/render_hooks";
import { RelationMap } from "./relation_map";

useTestHost();
cleanupAfterEach();

const at = (button: HTMLElement) => button.dataset.at!.split(" ").map(Number);

describe("the relation map's nodes for the keyboard and screen readers", () => {
  it("gives every drawn node a button named for it, moved by arrows and remembered, opening a character when pressed", async () => {
    await emptyNovel();
    const ola = await createCard("postac", "t-postac", "Ola");
    const jan = await createCard("postac", "t-postac", "Jan");
    const port = await createCard("swiat", null, "Port");
    await createLink(ola, jan, "powiazanie", "siostra");
    await createLink(jan, port, "powiazanie", "mieszka");
    await setCardValue(jan, "status", "nie żyje");
    setState({ charMap: true });
    render(<RelationMap />);

    const node = (name: RegExp) => screen.getByRole("button", { name });
    expect(screen.getByRole("group", { name: "Postacie na mapie" })).toBeTruthy();
    // The name, and what the drawing shows beside it: a status worth telling, or the kind of a card that is not a character.
    expect(node(/^Ola$/).className).toBe("relmap-node character");
    expect(node(/^Jan \(nie żyje\)$/).className).toBe("relmap-node character dead");
    expect(node(/^Port \(/).className).toBe("relmap-node other");

    const button = node(/^Ola$/);
    const [x, y] = at(button);
    fireEvent.keyDown(button, { key: "ArrowRight" });
    fireEvent.keyDown(button, { key: "ArrowUp", shiftKey: true });
    expect(at(node(/^Ola$/))).toEqual([x! + 10, y! - 50]);
    const path = getState().project!.path;
    expect(readRelmapPositions(path)).toEqual({ [ola]: { x: x! + 10, y: y! - 50 } });

    // A card that is not a character stays on the map; a character opens.
    await act(async () => fireEvent.click(node(/^Port/)));
    expect(getState().charMap).toBe(true);
    await act(async () => fireEvent.click(node(/^Ola$/)));
    await waitFor(() => expect(getState().charMap).toBe(false));
    expect(getState().entitySel.postac).toBe(ola);
  });
});
