// Turns a picture file into the stored map picture. The size is read from the
// file's header first, so a picture too large to decode safely is refused
// before anything allocates it; the decoding, scaling and encoding run in a
// worker where the web view offers one that can draw, else on the page in
// separate steps: the decoding is awaited, but scaling and the JPEG encoder
// then hold the page for a moment each.
import { formatNumber } from "../doc/text_measures";
import { HEADER_BYTES, readImageHeader, type ImageHeader } from "./image_header";
import {
  JPEG_QUALITY,
  blobToDataUrl,
  drawOnWhite,
  isTooLarge,
  reducedSize,
  type ReduceReply,
  type ReduceRequest,
} from "./map_picture";

/** A picture refused with a message for the author. */
export class MapImageError extends Error {}

export function tooLargeMessage(fileName: string, width: number, height: number): string {
  return `Obraz „${fileName}” jest za duży (${formatNumber(width)} × ${formatNumber(height)} px). Zmniejsz go i wczytaj ponownie.`;
}

export function unreadableMessage(fileName: string): string {
  return `Nie udało się odczytać obrazu „${fileName}”. Wczytaj plik JPEG, PNG, GIF, WebP albo BMP.`;
}

/** How far into a JPEG its frame header is looked for. */
const MAX_HEADER_BYTES = 16 * 1024 * 1024;

/** The header the file declares, reading on while a JPEG's frame header has not come yet. */
export async function readFileHeader(file: Blob): Promise<ImageHeader | null> {
  let length = Math.min(file.size, HEADER_BYTES);
  for (;;) {
    const header = readImageHeader(new Uint8Array(await file.slice(0, length).arrayBuffer()));
    if (header !== "more") return header;
    if (length >= file.size || length >= MAX_HEADER_BYTES) return null;
    length = Math.min(file.size, MAX_HEADER_BYTES, length * 4);
  }
}

/** The picture file as a stored map picture: a JPEG data URL, longer side at most 2400 pixels. */
export async function prepareMapImage(file: File): Promise<string> {
  const header = await readFileHeader(file);
  if (!header) throw new MapImageError(unreadableMessage(file.name));
  if (isTooLarge(header.width, header.height, file.size)) {
    throw new MapImageError(tooLargeMessage(file.name, header.width, header.height));
  }
  // SVG is drawn by the page: workers have no way to render it.
  const reply = header.format === "svg" ? null : await reduceInWorker(file);
  if (reply?.ok) return reply.url;
  if (reply?.reason === "decode") throw new MapImageError(unreadableMessage(file.name));
  const url = await reduceOnPage(file, header);
  if (url === null) throw new MapImageError(unreadableMessage(file.name));
  return url;
}

let workerUsable = typeof Worker !== "undefined";

/** A worker for map pictures, or null where the web view cannot start one. */
export function startMapWorker(): Worker | null {
  if (!workerUsable) return null;
  try {
    return new Worker(new URL("./map_image_worker.ts", import.meta.url), { type: "module" });
  } catch {
    workerUsable = false;
    return null;
  }
}

/** Called when a worker turned out unable to do its job: the page does it from then on. */
export function markWorkerUnusable(): void {
  workerUsable = false;
}

/** The worker's answer, or null when no worker could take the job. */
function reduceInWorker(file: Blob): Promise<ReduceReply | null> {
  const worker = startMapWorker();
  if (!worker) return Promise.resolve(null);
  return new Promise((resolve) => {
    worker.onmessage = (event: MessageEvent<ReduceReply>) => {
      worker.terminate();
      if (!event.data.ok && event.data.reason === "unsupported") workerUsable = false;
      resolve(event.data);
    };
    worker.onerror = (event) => {
      // The worker did not load or broke down: the page does the job.
      event.preventDefault();
      worker.terminate();
      workerUsable = false;
      resolve(null);
    };
    const request: ReduceRequest = { kind: "reduce", file };
    worker.postMessage(request);
  });
}

/** An SVG given the size it is drawn at, so one sized by its view box alone is not stretched. */
async function svgAtSize(file: Blob, width: number, height: number): Promise<Blob> {
  const text = await file.text();
  const sized = text.replace(/<svg(?=[\s>/])([^>]*)>/i, (_whole, attributes: string) => {
    const rest = attributes.replace(/\s(width|height)\s*=\s*("[^"]*"|'[^']*')/gi, "");
    return `<svg width="${width}" height="${height}"${rest}>`;
  });
  return new Blob([sized], { type: "image/svg+xml" });
}

/**
 * The picture already scaled to its stored size, where the web view scales
 * bitmaps beside the page's thread; else the picture itself, for the canvas
 * to scale as it draws.
 */
async function scaledAway(image: HTMLImageElement, width: number, height: number): Promise<CanvasImageSource> {
  if (typeof createImageBitmap !== "function" || (width === image.naturalWidth && height === image.naturalHeight)) return image;
  try {
    return await createImageBitmap(image, { resizeWidth: width, resizeHeight: height, resizeQuality: "high" });
  } catch {
    return image;
  }
}

async function reduceOnPage(file: Blob, header: ImageHeader): Promise<string | null> {
  const svg = header.format === "svg";
  const source = svg ? await svgAtSize(file, header.width, header.height) : file;
  const url = URL.createObjectURL(source);
  try {
    const image = new Image();
    image.src = url;
    try {
      await image.decode();
    } catch {
      return null;
    }
    const natural = svg ? header : { width: image.naturalWidth, height: image.naturalHeight };
    if (natural.width <= 0 || natural.height <= 0) return null;
    const { width, height } = reducedSize(natural.width, natural.height);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext("2d");
    if (!ctx) return null;
    drawOnWhite(ctx, await scaledAway(image, width, height), width, height);
    const jpeg = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/jpeg", JPEG_QUALITY));
    return jpeg ? await blobToDataUrl(jpeg) : null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The file's name without its extension: the name a new map gets. */
export function mapNameOf(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  return stem.trim() || "Mapa";
}
