// Writes many rows through the host in large db_exec batches (each one
// transaction), keeping a second batch in flight so building the next rows
// overlaps the host's writing of the last ones.
import { host, type SqlValue, type Statement } from "../../ui/host/api";

const MAX_STATEMENTS = 500;
const MAX_BYTES = 4 << 20;
const IN_FLIGHT = 2;

function sizeOf(params: SqlValue[] | undefined): number {
  let n = 0;
  for (const p of params ?? []) n += typeof p === "string" ? p.length : 8;
  return n;
}

export class SqlBatches {
  private statements: Statement[] = [];
  private bytes = 0;
  private pending: Promise<null>[] = [];
  /** Rows written, per table name as given to `insert`. */
  readonly counts = new Map<string, number>();

  /** Queues `INSERT INTO table (columns…) VALUES (?…)` with one row of values. */
  async insert(table: string, row: Record<string, SqlValue>): Promise<void> {
    const columns = Object.keys(row);
    const sql = `INSERT INTO ${table} (${columns.join(", ")}) VALUES (${columns.map(() => "?").join(", ")})`;
    this.counts.set(table, (this.counts.get(table) ?? 0) + 1);
    await this.add({ sql, params: Object.values(row) });
  }

  async add(statement: Statement): Promise<void> {
    this.statements.push(statement);
    this.bytes += statement.sql.length + sizeOf(statement.params);
    if (this.statements.length >= MAX_STATEMENTS || this.bytes >= MAX_BYTES) await this.send();
  }

  private async send(): Promise<void> {
    if (this.statements.length === 0) return;
    const batch = this.statements;
    this.statements = [];
    this.bytes = 0;
    const written = host.exec(batch);
    // A failure surfaces when the batch is awaited below, not as a stray rejection.
    written.catch(() => undefined);
    this.pending.push(written);
    // The host answers in order, so the oldest batch is the first to settle.
    if (this.pending.length >= IN_FLIGHT) await this.pending.shift();
  }

  /** Sends what is queued and waits until every batch is written. */
  async finish(): Promise<void> {
    await this.send();
    const pending = this.pending;
    this.pending = [];
    await Promise.all(pending);
  }
}
