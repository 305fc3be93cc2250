import { describe, expect, it } from "vitest";
import { xmlSafe, xmlText } from "./xml_text";

describe("text for XML", () => {
  it.each([
    ["plain prose stays as it is", "Zażółć gęślą jaźń „tak”.", "Zażółć gęślą jaźń „tak”.", "Zażółć gęślą jaźń „tak”."],
    ["markup characters", 'a < b && "c" > d', 'a < b && "c" > d', "a &lt; b &amp;&amp; &quot;c&quot; &gt; d"],
    ["characters XML forbids", "a\u000Bb\u0000c\uFFFEd\u001F", "abcd", "abcd"],
    ["tab and line ends are kept", "a\tb\nc\rd", "a\tb\nc\rd", "a\tb\nc\rd"],
    ["a surrogate pair is kept", "x😀y", "x😀y", "x😀y"],
    ["lone surrogates are dropped", "a\uD83Db\uDE00c\uD83D", "abc", "abc"],
    ["a pair beside a lone half", "\uDE00😀\uD83D&", "😀&", "😀&amp;"],
  ])("%s", (_, text, safe, escaped) => {
    expect(xmlSafe(text)).toBe(safe);
    expect(xmlText(text)).toBe(escaped);
  });
});
