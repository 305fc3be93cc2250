// The scenes a consistency finding names, resolved through the scene numbers
// the overview was sent with: a scene added meanwhile must not shift them.

/** Scene ids of the numbers, in order and distinct, without numbers naming no scene or the checked scene itself. */
export function findingRefs(numbers: readonly unknown[], idByNumber: ReadonlyMap<number, string>, checkedId: string): string[] {
  const refs: string[] = [];
  for (const n of numbers) {
    if (typeof n !== "number") continue;
    const id = idByNumber.get(n);
    if (id !== undefined && id !== checkedId && !refs.includes(id)) refs.push(id);
  }
  return refs;
}
