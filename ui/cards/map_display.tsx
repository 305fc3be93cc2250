// The map picture on screen. Drawn from a bitmap the worker scales to the
// width it is shown at, so painting it (and repainting under a dragged
// marker) is a copy, not a decode and rescale of a 2400-pixel picture on the
// page's thread. Where no worker can do that, a plain image.
import { useEffect, useRef, useState } from "react";
import { markWorkerUnusable, startMapWorker } from "./map_image";
import type { DisplayReply, DisplayRequest } from "./map_picture";

export interface NaturalSize {
  width: number;
  height: number;
}

/** After a resize, the picture is scaled again once the width has settled this long. */
const RESCALE_DELAY = 150;

export function MapImage({ url, maxWidth, onReady }: { url: string; maxWidth: number; onReady: (size: NaturalSize) => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const worker = useRef<Worker | null>(null);
  const ticket = useRef(0);
  const [fallback, setFallback] = useState(false);
  const [natural, setNatural] = useState<NaturalSize | null>(null);
  const readyRef = useRef(onReady);
  readyRef.current = onReady;

  useEffect(() => {
    const w = startMapWorker();
    if (!w) {
      setFallback(true);
      return;
    }
    worker.current = w;
    w.onmessage = (event: MessageEvent<DisplayReply>) => {
      const reply = event.data;
      if (!reply.ok) {
        setFallback(true);
        return;
      }
      const el = canvas.current;
      const ctx = el?.getContext("bitmaprenderer");
      if (reply.ticket !== ticket.current || !el || !ctx) {
        reply.bitmap.close();
        if (el && !ctx) setFallback(true);
        return;
      }
      el.width = reply.bitmap.width;
      el.height = reply.bitmap.height;
      ctx.transferFromImageBitmap(reply.bitmap);
      const size = { width: reply.naturalWidth, height: reply.naturalHeight };
      setNatural((old) => (old && old.width === size.width && old.height === size.height ? old : size));
      readyRef.current(size);
    };
    w.onerror = (event) => {
      event.preventDefault();
      markWorkerUnusable();
      setFallback(true);
    };
    return () => {
      w.terminate();
      worker.current = null;
    };
  }, []);

  useEffect(() => {
    const w = worker.current;
    if (fallback || !w || maxWidth <= 0) return;
    const request: DisplayRequest = {
      kind: "display",
      ticket: ++ticket.current,
      url,
      maxWidth: Math.round(maxWidth * (window.devicePixelRatio || 1)),
    };
    const timer = setTimeout(() => w.postMessage(request), natural ? RESCALE_DELAY : 0);
    return () => clearTimeout(timer);
  }, [url, maxWidth, fallback]);

  if (fallback) {
    return (
      <img
        className="map-picture"
        src={url}
        alt=""
        draggable={false}
        decoding="async"
        onLoad={(e) => readyRef.current({ width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight })}
      />
    );
  }
  // Until the first bitmap comes the canvas takes no room; later it is stretched while a new one is made.
  const width = natural ? Math.min(natural.width, maxWidth) : 0;
  const height = natural ? Math.round((width * natural.height) / natural.width) : 0;
  return (
    <canvas
      ref={canvas}
      className="map-picture"
      style={{ width: `${width}px`, height: `${height}px` }}
      data-natural-width={natural?.width}
      data-natural-height={natural?.height}
    />
  );
}
