// Decodes, reduces and encodes a map picture away from the page's thread, so
// typing stays smooth while a large picture is loaded.
import { JPEG_QUALITY, blobToDataUrl, drawOnWhite, reducedSize, type ReduceReply, type ReduceRequest } from "./map_picture";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ReduceRequest>) => void) | null;
  postMessage(reply: ReduceReply): void;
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

scope.onmessage = (event) => {
  reduce(event.data.file).then(
    (reply) => scope.postMessage(reply),
    () => scope.postMessage({ ok: false, reason: "decode" }),
  );
};
