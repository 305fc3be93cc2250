import { describe, expect, test } from "vitest";
import { sceneSchema } from "./schema";
import { checkedDoc, emptyDocJSON, parseDoc, readDoc } from "./doc";
import { bold, comment, doc, p, t } from "./test_docs";

describe("scene schema", () => {
  test("holds exactly the node and mark types of a scene document", () => {
    expect(Object.keys(sceneSchema.nodes).sort()).toEqual(
      [
        "blockquote",
        "bulletList",
        "doc",
        "hardBreak",
        "horizontalRule",
        "listItem",
        "mention",
        "orderedList",
        "paragraph",
        "text",
      ].sort(),
    );
    expect(Object.keys(sceneSchema.marks).sort()).toEqual(["aiComment", "bold", "italic", "strike", "underline"]);
  });

  test.each([
    ["doc", "block+", {}],
    ["paragraph", "inline*", {}],
    ["blockquote", "block+", {}],
    ["bulletList", "listItem+", {}],
    ["orderedList", "listItem+", { start: 1, type: null }],
    ["listItem", "paragraph block*", {}],
    ["mention", "", { id: null, label: null, mentionSuggestionChar: "@" }],
  ])("%s holds %j with attribute defaults %j", (name, content, defaults) => {
    const type = sceneSchema.nodes[name];
    expect(type.spec.content ?? "").toBe(content);
    expect(type.create().attrs).toEqual(defaults);
  });

  test("a mention is an inline atom and the comment mark neither spreads nor excludes", () => {
    const m = sceneSchema.nodes.mention;
    expect([m.isInline, m.isAtom, m.isLeaf]).toEqual([true, true, true]);
    const c = sceneSchema.marks.aiComment;
    expect(c.spec.inclusive).toBe(false);
    expect(c.create().attrs).toEqual({ id: null, kind: "ai" });
  });
  test.each([
    ["ai", "ai-comment"],
    ["autor", "ai-comment author-note"],
  ])("a comment anchor of kind %s is drawn with the classes %j", (kind, classes) => {
    const c = sceneSchema.marks.aiComment;
    expect(c.spec.toDOM!(c.create({ id: "K1", kind }), true)).toEqual([
      "span",
      { "data-comment-id": "K1", "data-comment-kind": kind, class: classes },
      0,
    ]);
  });
});

describe("reading and writing documents", () => {
  test("missing attributes take their defaults and are written out in full", () => {
    const json = readDoc({
      type: "doc",
      content: [
        { type: "paragraph", content: [{ type: "mention", attrs: { id: "C1" } }, { type: "text", text: " i " }] },
        { type: "orderedList", content: [{ type: "listItem", content: [{ type: "paragraph" }] }] },
      ],
    }).toJSON();
    expect(json.content[0].content[0]).toEqual({
      type: "mention",
      attrs: { id: "C1", label: null, mentionSuggestionChar: "@" },
    });
    expect(json.content[1].attrs).toEqual({ start: 1, type: null });
  });

  test("two comments over the same characters keep both marks", () => {
    const source = doc(p(t("Ala ", comment("K1")), t("ma", bold, comment("K1"), comment("K2", "autor")), t(" kota", comment("K2", "autor"))));
    const back = readDoc(source).toJSON();
    expect(back.content[0].content[1].marks).toEqual([
      { type: "bold" },
      { type: "aiComment", attrs: { id: "K1", kind: "ai" } },
      { type: "aiComment", attrs: { id: "K2", kind: "autor" } },
    ]);
    expect(JSON.parse(JSON.stringify(back))).toEqual(source);
  });

  test("the empty document is one paragraph and is valid", () => {
    expect(emptyDocJSON()).toEqual({ type: "doc", content: [{ type: "paragraph" }] });
    expect(checkedDoc(emptyDocJSON()).toJSON()).toEqual(emptyDocJSON());
    expect(parseDoc('{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"x"}]}]}').textContent).toBe("x");
  });

  test.each([
    ["an unknown node type", { type: "doc", content: [{ type: "heading", content: [{ type: "text", text: "x" }] }] }],
    ["an unknown mark type", doc(p({ type: "text", text: "x", marks: [{ type: "link" }] }))],
    ["a root other than doc", p(t("x"))],
    ["an empty text node", doc(p({ type: "text", text: "" }))],
  ])("reading fails on %s", (_, json) => {
    expect(() => readDoc(json)).toThrow();
  });

  test.each([
    ["text directly in the document", { type: "doc", content: [{ type: "text", text: "x" }] }],
    ["a document without blocks", { type: "doc", content: [] }],
    ["a list item starting with a list", doc({ type: "bulletList", content: [{ type: "listItem", content: [{ type: "bulletList", content: [{ type: "listItem", content: [p()] }] }] }] })],
  ])("the check refuses %s", (_, json) => {
    expect(() => checkedDoc(json)).toThrow();
  });
});
