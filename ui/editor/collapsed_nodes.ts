// Which acts and chapters the author folded in the tree, per project. Every
// node not in the set is open, so new nodes start open.
import { readLocal, writeLocal } from "../data/local_store";

export function collapsedKey(projectPath: string): string {
  return `kalamo.collapsed.${projectPath}`;
}

export function readCollapsed(projectPath: string): Set<string> {
  try {
    const value: unknown = JSON.parse(readLocal(collapsedKey(projectPath)) ?? "[]");
    return new Set(Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
  } catch {
    return new Set();
  }
}

export function writeCollapsed(projectPath: string, collapsed: ReadonlySet<string>): void {
  writeLocal(collapsedKey(projectPath), JSON.stringify([...collapsed]));
}
