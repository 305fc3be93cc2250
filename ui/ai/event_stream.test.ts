import { describe, expect, it } from "vitest";
import { EventStreamParser, type StreamEvent } from "./event_stream";

const bytes = (text: string) => new TextEncoder().encode(text);

/** Feeds the bytes of `text` cut at the given byte offsets; every event seen, then the end. */
function parse(text: string, cuts: number[] = []): StreamEvent[] {
  const all = bytes(text);
  const parser = new EventStreamParser();
  const events: StreamEvent[] = [];
  let from = 0;
  for (const cut of [...cuts, all.length]) {
    events.push(...parser.push(all.subarray(from, cut)));
    from = cut;
  }
  events.push(...parser.end());
  return events;
}

const STREAM = 'event: message_start\ndata: {"a":1}\n\n: komentarz\nevent: content_block_delta\ndata: {"text":"żółw"}\n\n';
const EXPECTED = [
  { event: "message_start", data: '{"a":1}' },
  { event: "content_block_delta", data: '{"text":"żółw"}' },
];

describe("event stream", () => {
  it("reads events with their names, skipping comments", () => {
    expect(parse(STREAM)).toEqual(EXPECTED);
  });

  it("gives the same events however the bytes are cut, inside a letter or a line end too", () => {
    const crlf = STREAM.replace(/\n/g, "\r\n");
    const total = bytes(crlf).length;
    for (let cut = 1; cut < total; cut++) {
      expect(parse(crlf, [cut])).toEqual(EXPECTED);
    }
    const oneByOne = Array.from({ length: bytes(STREAM).length - 1 }, (_, i) => i + 1);
    expect(parse(STREAM, oneByOne)).toEqual(EXPECTED);
  });

  it("accepts bare CR line ends, joins data lines and strips one space after the colon", () => {
    expect(parse("event:x\rdata:  a\rdata\rdata: b\r\r")).toEqual([{ event: "x", data: " a\n\nb" }]);
  });

  it("names an unnamed event „message”, skips events without data, and drops an unfinished one at the end", () => {
    expect(parse('data: 1\n\nevent: pusty\n\nevent: ping\ndata: {}\n\nevent: urwane\ndata: {"a"')).toEqual([
      { event: "message", data: "1" },
      { event: "ping", data: "{}" },
    ]);
  });

  it("keeps a long line split over many chunks whole", () => {
    const long = "x".repeat(100_000);
    const text = `event: e\ndata: ${long}\n\n`;
    const cuts = Array.from({ length: 999 }, (_, i) => (i + 1) * 100);
    expect(parse(text, cuts)).toEqual([{ event: "e", data: long }]);
  });
});
