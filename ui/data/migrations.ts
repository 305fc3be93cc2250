// The project file's schema, as numbered migration scripts. Script N brings a
// file from schema version N-1 to N. Files in the field are at every version,
// so a script, once released, is never edited: a change of the schema is a
// new script appended to the list.

const script1 = `
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT
);
CREATE TABLE node (
  id TEXT PRIMARY KEY,
  parent_id TEXT REFERENCES node(id),
  kind TEXT NOT NULL CHECK (kind IN ('act', 'chapter', 'scene')),
  title TEXT NOT NULL DEFAULT '',
  summary TEXT NOT NULL DEFAULT '',
  sort_key TEXT NOT NULL,
  deleted_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE scene (
  node_id TEXT PRIMARY KEY REFERENCES node(id),
  goal TEXT NOT NULL DEFAULT '',
  conflict TEXT NOT NULL DEFAULT '',
  consequences TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'pomysl',
  chrono_key REAL,
  time_label TEXT NOT NULL DEFAULT ''
);
CREATE TABLE scene_text (
  scene_id TEXT PRIMARY KEY REFERENCES node(id),
  doc TEXT NOT NULL,
  plain TEXT NOT NULL DEFAULT '',
  words INTEGER NOT NULL DEFAULT 0,
  chars INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL
);
CREATE TABLE scene_revision (
  id TEXT PRIMARY KEY,
  scene_id TEXT NOT NULL REFERENCES node(id),
  doc TEXT NOT NULL,
  words INTEGER NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE entity (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  fields TEXT NOT NULL DEFAULT '{}',
  template_id TEXT,
  tags TEXT NOT NULL DEFAULT '[]',
  sort_key TEXT NOT NULL,
  deleted_at INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE template (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  fields TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE link (
  id TEXT PRIMARY KEY,
  from_id TEXT NOT NULL,
  to_id TEXT NOT NULL,
  type TEXT NOT NULL,
  attrs TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL
);
CREATE INDEX node_parent ON node(parent_id, sort_key);
CREATE INDEX scene_revision_scene ON scene_revision(scene_id, created_at);
CREATE INDEX entity_kind ON entity(kind, sort_key);
CREATE INDEX link_from ON link(from_id, type);
CREATE INDEX link_to ON link(to_id, type);
`;

// Template fields are compact JSON, members in the order id, label, type, options.
const script2 = `
ALTER TABLE entity ADD COLUMN body TEXT;
ALTER TABLE entity ADD COLUMN body_plain TEXT NOT NULL DEFAULT '';
ALTER TABLE entity ADD COLUMN folder TEXT NOT NULL DEFAULT '';
ALTER TABLE template ADD COLUMN sort_key TEXT NOT NULL DEFAULT 'a0';
CREATE UNIQUE INDEX link_unique ON link(from_id, to_id, type);
INSERT INTO template (id, kind, name, fields, sort_key) VALUES
('t-postac', 'postac', 'Postać', '[{"id":"pseudonimy","label":"Pseudonimy, przydomki","type":"text"},{"id":"status","label":"Status","type":"select","options":["żyje","nie żyje","zaginiona","nieznany"]},{"id":"rola","label":"Rola w historii","type":"text"},{"id":"wyglad","label":"Wygląd","type":"long"},{"id":"charakter","label":"Charakter i osobowość","type":"long"},{"id":"motywacje","label":"Motywacje i cele","type":"long"},{"id":"leki","label":"Lęki i słabości","type":"long"},{"id":"biografia","label":"Biografia","type":"long"},{"id":"wiedza","label":"Co wie (i czego nie wie)","type":"long"},{"id":"rozwoj","label":"Rozwój i przemiana","type":"long"}]', 'a0'),
('t-lokacja', 'swiat', 'Lokacje', '[{"id":"typ","label":"Rodzaj (kraj, miasto, budynek…)","type":"text"},{"id":"opis","label":"Wygląd i klimat","type":"long"},{"id":"znaczenie","label":"Znaczenie dla fabuły","type":"long"}]', 'a0'),
('t-organizacja', 'swiat', 'Organizacje i frakcje', '[{"id":"cele","label":"Cele","type":"long"},{"id":"struktura","label":"Struktura i przywódcy","type":"long"},{"id":"status","label":"Status","type":"select","options":["działa","rozwiązana","w ukryciu","nieznany"]}]', 'a1'),
('t-historia', 'swiat', 'Historia i wydarzenia', '[{"id":"kiedy","label":"Kiedy","type":"text"},{"id":"przebieg","label":"Przebieg","type":"long"},{"id":"skutki","label":"Skutki","type":"long"}]', 'a2'),
('t-system', 'swiat', 'Magia i technologia', '[{"id":"zasady","label":"Zasady działania","type":"long"},{"id":"ograniczenia","label":"Ograniczenia i koszty","type":"long"}]', 'a3'),
('t-kultura', 'swiat', 'Kultury i religie', '[{"id":"wierzenia","label":"Wierzenia i zwyczaje","type":"long"},{"id":"spoleczenstwo","label":"Społeczeństwo","type":"long"}]', 'a4'),
('t-przedmiot', 'swiat', 'Przedmioty', '[{"id":"opis","label":"Wygląd","type":"long"},{"id":"wlasciwosci","label":"Właściwości","type":"long"},{"id":"stan","label":"Gdzie jest / stan","type":"text"}]', 'a5'),
('t-notatka', 'notatka', 'Notatka', '[]', 'a0');
`;

const script3 = `
CREATE TABLE writing_log (
  day TEXT PRIMARY KEY,
  words INTEGER NOT NULL DEFAULT 0
);
`;

const script4 = `
CREATE TABLE ai_usage (
  id TEXT PRIMARY KEY,
  at INTEGER NOT NULL,
  task TEXT NOT NULL,
  model TEXT NOT NULL,
  input_tokens INTEGER NOT NULL DEFAULT 0,
  output_tokens INTEGER NOT NULL DEFAULT 0,
  cache_read INTEGER NOT NULL DEFAULT 0,
  cache_write INTEGER NOT NULL DEFAULT 0,
  cost_usd REAL NOT NULL DEFAULT 0,
  ref_id TEXT
);
CREATE INDEX ai_usage_at ON ai_usage(at);
CREATE TABLE ai_comment (
  id TEXT PRIMARY KEY,
  scene_id TEXT NOT NULL,
  quote TEXT NOT NULL,
  category TEXT NOT NULL,
  body TEXT NOT NULL,
  suggestion TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'open',
  created_at INTEGER NOT NULL
);
CREATE INDEX ai_comment_scene ON ai_comment(scene_id, status);
CREATE TABLE ai_message (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL,
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX ai_message_thread ON ai_message(thread_id, at);
`;

const script5 = `
INSERT INTO template (id, kind, name, fields, sort_key) VALUES
('t-watek', 'watek', 'Wątek', '[{"id":"typ","label":"Rodzaj","type":"select","options":["główny","poboczny","romans","tajemnica","zapowiedź / obietnica","rozwój postaci","konflikt"]},{"id":"status","label":"Stan","type":"select","options":["otwarty","rozwija się","rozwiązany","porzucony"]},{"id":"pytanie","label":"Jakie pytanie stawia czytelnikowi","type":"long"},{"id":"rozwiazanie","label":"Jak (i gdzie) ma się rozwiązać","type":"long"}]', 'a0');
CREATE TABLE plot_structure (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  template TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE plot_beat (
  id TEXT PRIMARY KEY,
  structure_id TEXT NOT NULL REFERENCES plot_structure(id),
  title TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  sort_key TEXT NOT NULL,
  position REAL
);
CREATE INDEX plot_beat_structure ON plot_beat(structure_id, sort_key);
CREATE TABLE ai_draft (
  id TEXT PRIMARY KEY,
  scene_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  instruction TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL,
  kept INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX ai_draft_scene ON ai_draft(scene_id, created_at);
`;

const script6 = `
CREATE TABLE canon_fact (
  id TEXT PRIMARY KEY,
  text TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'inne',
  subjects TEXT NOT NULL DEFAULT '[]',
  source_scene TEXT,
  valid_from TEXT,
  valid_to TEXT,
  status TEXT NOT NULL DEFAULT 'confirmed',
  origin TEXT NOT NULL DEFAULT 'author',
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE scene_summary (
  scene_id TEXT PRIMARY KEY,
  summary TEXT NOT NULL,
  source_hash TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
ALTER TABLE ai_comment ADD COLUMN confidence TEXT NOT NULL DEFAULT '';
ALTER TABLE ai_comment ADD COLUMN refs TEXT NOT NULL DEFAULT '[]';
CREATE TABLE world_map (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  image TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE map_marker (
  id TEXT PRIMARY KEY,
  map_id TEXT NOT NULL REFERENCES world_map(id),
  entity_id TEXT NOT NULL,
  x REAL NOT NULL,
  y REAL NOT NULL
);
`;

const script7 = `
CREATE TABLE scene_variant (
  id TEXT PRIMARY KEY,
  scene_id TEXT NOT NULL REFERENCES node(id),
  name TEXT NOT NULL DEFAULT '',
  doc TEXT NOT NULL,
  words INTEGER NOT NULL DEFAULT 0,
  sort_key TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX scene_variant_scene ON scene_variant(scene_id, sort_key);
ALTER TABLE scene ADD COLUMN variant_name TEXT NOT NULL DEFAULT '';
`;

const script8 = `
ALTER TABLE scene ADD COLUMN pov TEXT NOT NULL DEFAULT '';
`;

const script9 = `
CREATE TABLE work_session (
  id TEXT PRIMARY KEY,
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL,
  words INTEGER NOT NULL DEFAULT 0,
  scenes TEXT NOT NULL DEFAULT '{}',
  next_plan TEXT NOT NULL DEFAULT '',
  ai_recap TEXT NOT NULL DEFAULT ''
);
CREATE INDEX work_session_end ON work_session(ended_at);
`;

/** The migration scripts; element N-1 is script N. */
export const MIGRATIONS: readonly string[] = Object.freeze([
  script1,
  script2,
  script3,
  script4,
  script5,
  script6,
  script7,
  script8,
  script9,
]);

/** The schema version this program writes: the number of migration scripts. */
export const SCHEMA_VERSION = MIGRATIONS.length;

/** The text of the step that brings a file to `version`: its script and the new version number, run as one script. */
export function migrationStep(version: number): string {
  const script = MIGRATIONS[version - 1];
  if (script === undefined) throw new Error(`no migration script ${version}`);
  return `${script}\nPRAGMA user_version = ${version};`;
}
