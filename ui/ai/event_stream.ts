// A reader of server-sent events. Bytes arrive in chunks that may end
// anywhere — inside a line, inside a two-byte letter, between CR and LF — so
// the decoder runs in stream mode and only the unfinished line is kept; each
// chunk is scanned once.

export interface StreamEvent {
  /** The event's name ("message" when the event names none). */
  event: string;
  /** The event's data lines joined by line breaks. */
  data: string;
}

export class EventStreamParser {
  private readonly decoder = new TextDecoder("utf-8");
  // The unfinished last line, and whether a CR ended the text before it (so
  // an LF at the start of the next chunk belongs to that line break).
  private partial = "";
  private afterCR = false;
  private eventName = "";
  private data: string[] = [];

  /** The events completed by this chunk of bytes. */
  push(bytes: Uint8Array): StreamEvent[] {
    return this.pushText(this.decoder.decode(bytes, { stream: true }));
  }

  /** The events completed by this piece of already decoded text. */
  pushText(text: string): StreamEvent[] {
    const events: StreamEvent[] = [];
    let start = 0;
    if (this.afterCR && text.length > 0) {
      if (text.charCodeAt(0) === 10) start = 1;
      this.afterCR = false;
    }
    for (let i = start; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c !== 10 && c !== 13) continue;
      const line = this.partial === "" ? text.slice(start, i) : this.partial + text.slice(start, i);
      this.partial = "";
      this.line(line, events);
      if (c === 13) {
        if (i + 1 < text.length) {
          if (text.charCodeAt(i + 1) === 10) i++;
        } else {
          this.afterCR = true;
        }
      }
      start = i + 1;
    }
    if (start < text.length) this.partial += text.slice(start);
    return events;
  }

  /** The end of the stream: what is left undecoded is dropped with an unfinished event, as the format says. */
  end(): StreamEvent[] {
    const rest = this.decoder.decode();
    const events = rest ? this.pushText(rest) : [];
    this.partial = "";
    this.eventName = "";
    this.data = [];
    return events;
  }

  private line(line: string, events: StreamEvent[]): void {
    if (line === "") {
      if (this.data.length > 0) events.push({ event: this.eventName || "message", data: this.data.join("\n") });
      this.eventName = "";
      this.data = [];
      return;
    }
    if (line.charCodeAt(0) === 58) return; // ":" opens a comment
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? "" : line.slice(colon + 1);
    if (value.charCodeAt(0) === 32) value = value.slice(1);
    if (field === "event") this.eventName = value;
    else if (field === "data") this.data.push(value);
    // "id" and "retry" mean nothing to a single request.
  }
}
