import { describe, expect, it } from "vitest";
import { planOutline } from "./manuskript_outline";

const text = (title: string) => `title:          ${title}\nID:             1\ntype:           md\n\n\nTekst.\n`;
const folder = (title: string) => `title:          ${title}\nID:             2\ntype:           folder\n\n\n`;

/** The plan as indented lines "kind title", children under their parents. */
function outline(files: Record<string, string>): string[] {
  const { nodes } = planOutline(files, "Książka");
  const depth = (ref: number): number => (nodes[ref]!.parent === null ? 0 : 1 + depth(nodes[ref]!.parent!));
  return nodes.map((n) => `${"  ".repeat(depth(n.ref))}${n.kind} ${n.title}`);
}

describe("outline plan", () => {
  it.each([
    [
      "texts at the top gather in a chapter named after the book, between folders in runs",
      {
        "outline/0-a.md": text("A"),
        "outline/1-b.md": text("B"),
        "outline/2-Czesc/folder.txt": folder("Część"),
        "outline/2-Czesc/0-c.md": text("C"),
        "outline/3-d.md": text("D"),
      },
      ["chapter Książka", "  scene A", "  scene B", "chapter Część", "  scene C", "chapter Książka", "  scene D"],
    ],
    [
      "positions compare as numbers; a folder without folder.txt is named after itself",
      {
        "outline/10-Pozny/folder.txt": folder("Późny"),
        "outline/2-Wczesny/0-x.md": text("X"),
        "outline/10-Pozny/0-y.md": text("Y"),
      },
      ["chapter Wczesny", "  scene X", "chapter Późny", "  scene Y"],
    ],
    [
      "an act's texts beside its chapters, and folders two levels down, keep their order",
      {
        "outline/0-Akt/folder.txt": folder("Akt"),
        "outline/0-Akt/0-luzna.md": text("Luźna"),
        "outline/0-Akt/1-Srodek/folder.txt": folder("Środek"),
        "outline/0-Akt/1-Srodek/0-r1/folder.txt": folder("R1"),
        "outline/0-Akt/1-Srodek/0-r1/0-s.md": text("S1"),
        "outline/0-Akt/1-Srodek/1-t.md": text("T"),
        "outline/0-Akt/1-Srodek/2-Glebiej/0-r2/0-s.md": text("S2"),
        "outline/0-Akt/2-Pusty/folder.txt": folder("Pusty"),
      },
      [
        "act Akt",
        "  chapter Akt",
        "    scene Luźna",
        "  chapter R1",
        "    scene S1",
        "  chapter Środek",
        "    scene T",
        "  chapter r2",
        "    scene S2",
        "  chapter Pusty",
      ],
    ],
  ])("%s", (_, files, expected) => {
    expect(outline(files)).toEqual(expected);
  });

  it("names the folders it drops", () => {
    const { dropped } = planOutline(
      {
        "outline/0-Akt/0-Srodek/0-r/0-s.md": text("S"),
        "outline/0-Akt/1-Drugi/0-r/0-s.md": text("S"),
      },
      "Książka",
    );
    expect(dropped).toEqual(["Srodek", "Drugi"]);
  });
});
