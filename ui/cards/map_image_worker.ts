// Decodes, reduces and encodes a map picture away from the page's thread, so
// typing stays smooth while a large picture is loaded; and scales a stored
// picture to the size it is shown at, so the page only puts it on screen.
import {
  JPEG_QUALITY,
  blobToDataUrl,
  drawOnWhite,
  reducedSize,
  type DisplayReply,
  type DisplayRequest,
  type ReduceReply,
  type ReduceRequest,
} from "./map_picture";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ReduceRequest | DisplayRequest>) => void) | null;
  postMessage(reply: ReduceReply | DisplayReply, transfer?: Transferable[]): void;
};

async function reduce(file: Blob): Promise<ReduceReply> {
  if (typeof OffscreenCanvas === "undefined" || typeof createImageBitmap !== "function") return { ok: false, reason: "unsupported" };
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    return { ok: false, reason: "decode" };
  }
  // The decoded size, not the header's: a JPEG's orientation may turn it.
  const { width, height } = reducedSize(bitmap.width, bitmap.height);
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d");
  if (!ctx || typeof canvas.convertToBlob !== "function") return { ok: false, reason: "unsupported" };
  drawOnWhite(ctx, bitmap, width, height);
  bitmap.close();
  const jpeg = await canvas.convertToBlob({ type: "image/jpeg", quality: JPEG_QUALITY });
  return { ok: true, url: await blobToDataUrl(jpeg) };
}

function dataUrlBytes(url: string): Blob {
  const comma = url.indexOf(",");
  const binary = atob(url.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: url.slice(5, url.indexOf(";")) });
}

// The picture shown last stays decoded, so a new width only scales it again.
let decoded: { url: string; bitmap: ImageBitmap } | null = null;

async function display(request: DisplayRequest): Promise<[DisplayReply, Transferable[]]> {
  const { ticket, url, maxWidth } = request;
  if (decoded?.url !== url) {
    decoded?.bitmap.close();
    decoded = null;
    decoded = { url, bitmap: await createImageBitmap(dataUrlBytes(url)) };
  }
  const full = decoded.bitmap;
  const s = Math.min(1, maxWidth / full.width);
  const width = Math.max(1, Math.round(full.width * s));
  const height = Math.max(1, Math.round(full.height * s));
  // Drawn here, so the page gets pixels ready to copy and scales nothing itself.
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no 2d context");
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(full, 0, 0, width, height);
  const bitmap = canvas.transferToImageBitmap();
  return [{ ticket, ok: true, bitmap, naturalWidth: full.width, naturalHeight: full.height }, [bitmap]];
}

scope.onmessage = (event) => {
  const request = event.data;
  if (request.kind === "display") {
    display(request).then(
      ([reply, transfer]) => scope.postMessage(reply, transfer),
      () => scope.postMessage({ ticket: request.ticket, ok: false }),
    );
    return;
  }
  reduce(request.file).then(
    (reply) => scope.postMessage(reply),
    () => scope.postMessage({ ok: false, reason: "decode" }),
  );
};
