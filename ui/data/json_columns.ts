// Reading the JSON columns of project rows. Text that does not parse, or that
// holds the wrong kind of value, is reported as broken so the caller keeps it
// as stored instead of replacing it with an empty default.
import type { FieldDef } from "./records";

export type ColumnRead<T> = { ok: true; value: T } | { ok: false; raw: string };

/** `fallback` stands for NULL and empty text; `accept` turns a parsed value into T or null when it is not one. */
export function readJsonColumn<T>(
  raw: string | null | undefined,
  fallback: T,
  accept: (value: unknown) => T | null,
): ColumnRead<T> {
  if (raw == null || raw === "") return { ok: true, value: fallback };
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return { ok: false, raw };
  }
  const value = accept(parsed);
  return value === null ? { ok: false, raw } : { ok: true, value };
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function stringList(value: unknown): string[] | null {
  return Array.isArray(value) && value.every((v) => typeof v === "string") ? value : null;
}

export function stringMap(value: unknown): Record<string, string> | null {
  return isPlainObject(value) && Object.values(value).every((v) => typeof v === "string")
    ? (value as Record<string, string>)
    : null;
}

function isFieldDef(value: unknown): value is FieldDef {
  return (
    isPlainObject(value) &&
    typeof value.id === "string" &&
    typeof value.label === "string" &&
    typeof value.type === "string" &&
    (value.options === undefined || stringList(value.options) !== null)
  );
}

export function fieldDefList(value: unknown): FieldDef[] | null {
  return Array.isArray(value) && value.every(isFieldDef) ? value : null;
}
