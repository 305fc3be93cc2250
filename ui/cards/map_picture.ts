// How a loaded map picture is stored: its longer side at most 2400 pixels
// (smaller ones are not enlarged), on white, as a JPEG data URL. Shared by the
// worker that reduces pictures and the page's own fallback.

export const MAX_SIDE = 2400;
export const JPEG_QUALITY = 0.85;
/** Pictures over this many pixels, or files over this many bytes, are refused before decoding. */
export const MAX_PIXELS = 100_000_000;
export const MAX_FILE_BYTES = 50 * 1024 * 1024;

export function isTooLarge(width: number, height: number, fileBytes: number): boolean {
  return width * height > MAX_PIXELS || fileBytes > MAX_FILE_BYTES;
}

export function reducedSize(width: number, height: number): { width: number; height: number } {
  const s = Math.min(1, MAX_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** Draws the picture at the given size on white: JPEG has no transparency, and a clear canvas encodes black. */
export function drawOnWhite(ctx: Context2D, source: CanvasImageSource, width: number, height: number): void {
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, width, height);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(source, 0, 0, width, height);
}

export function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/** What the page asks the worker, and what it answers. */
export interface ReduceRequest {
  kind: "reduce";
  file: Blob;
}
export type ReduceReply = { ok: true; url: string } | { ok: false; reason: "decode" | "unsupported" };

/** A stored picture scaled for the screen: at most `maxWidth` pixels wide, never enlarged. */
export interface DisplayRequest {
  kind: "display";
  ticket: number;
  url: string;
  maxWidth: number;
}
export type DisplayReply =
  | { ticket: number; ok: true; bitmap: ImageBitmap; naturalWidth: number; naturalHeight: number }
  | { ticket: number; ok: false };
