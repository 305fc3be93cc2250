// Query rows travel packed: the column names once and the values row after
// row in one flat array. Ten thousand rows parse into a few arrays instead of
// ten thousand objects with their names repeated, and the objects are built
// here, with members in the order the host lists the columns (the order of
// the objects it sends when asked for them unpacked).

export interface PackedRows {
  columns: string[];
  values: unknown[];
  rows: number;
}

export function unpackRows<T>(packed: PackedRows): T[] {
  const { columns, values, rows } = packed;
  const width = columns.length;
  const out = new Array<T>(rows);
  // JSON.parse makes "__proto__" an own member; assigning it would set the
  // row's prototype instead.
  const plain = !columns.includes("__proto__");
  for (let r = 0, k = 0; r < rows; r++) {
    const row: Record<string, unknown> = {};
    if (plain) {
      for (let c = 0; c < width; c++) row[columns[c]] = values[k++];
    } else {
      for (let c = 0; c < width; c++) {
        Object.defineProperty(row, columns[c], { value: values[k++], writable: true, enumerable: true, configurable: true });
      }
    }
    out[r] = row as T;
  }
  return out;
}
