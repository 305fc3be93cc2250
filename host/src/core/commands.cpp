/*
 * Registers each host command on the dispatcher as a lambda that reads its arguments from Args,
 * returns the error of the first missing or ill-typed one, and turns the core call's Result or
 * Status into JSON. A plain success becomes null, and any other success becomes the value itself.
 * Commands on the open project go through with_open_project and hold AppState's mutex for the
 * whole call, and stream commands lock it directly. Commands that take only paths, secrets or
 * speech run without that lock. db_query is added through add_text, so its handler returns text
 * and not JSON.
 */
#include "core/commands.h"

#include <set>

#include "core/backups.h"
#include "core/data_folder.h"
#include "core/json_rows.h"
#include "core/manuskript_files.h"
#include "core/projects.h"
#include "core/restore.h"
#include "core/secrets.h"
#include "core/side_files.h"
#include "core/sql_bridge.h"

namespace kalamo {
namespace {

// Bytes of rows written per call: a few milliseconds of work, so other
// commands are not held up for long.
constexpr std::size_t kRowsPerAppend = 4 << 20;

// A failed Status passes its error on, and a success becomes JSON null, the answer of every
// command that returns nothing.
Result<ordered_json> null_or(const Status& s) {
  if (!s) return s.take_error();
  return ordered_json(nullptr);
}

// Moves a successful value into JSON, so T must be convertible to ordered_json.
template <class T>
Result<ordered_json> value_or(Result<T> r) {
  if (!r) return r.take_error();
  return ordered_json(std::move(*r));
}

// Each record becomes an object whose keys keep this written order, since ordered_json keeps
// insertion order.
ordered_json backup_records(const std::vector<BackupRecord>& records) {
  ordered_json out = ordered_json::array();
  for (const auto& r : records) {
    ordered_json rec;
    rec["path"] = r.path;
    rec["file_name"] = r.file_name;
    rec["created"] = r.created;
    rec["reason"] = r.reason;
    rec["size"] = r.size;
    out.push_back(std::move(rec));
  }
  return out;
}

// Runs `work` on the open project's connection under the lock.
template <class F>
auto with_open_project(AppState& state, F work) -> decltype(work(std::declval<OpenProject&>())) {
  // The lock is held for all of `work`, so no other command can close or replace the connection
  // while it is in use. Without an open project, kNoProjectOpen comes back as an error of whatever
  // type `work` returns.
  std::lock_guard guard(state.lock);
  if (!state.open) return fail(kNoProjectOpen);
  return work(*state.open);
}

// The folder is resolved inside the locked call, so the path it is derived from and the connection
// copied belong to the same open project.
Result<std::string> backup_into(AppState& state, const char* subfolder, const std::string& reason) {
  return with_open_project(state, [&](OpenProject& p) -> Result<std::string> {
    auto folder = backup_folder_of(subfolder, p.path);
    if (!folder) return folder;
    return create_backup(p.db.get(), p.path, *folder, reason);
  });
}

// Three outcomes: the error, JSON null for an absent value, or the value itself.
template <class T>
Result<ordered_json> value_or_null(Result<std::optional<T>> r) {
  if (!r) return r.take_error();
  if (!*r) return ordered_json(nullptr);
  return ordered_json(std::move(**r));
}

}  // namespace

void register_commands(Dispatcher& d, AppState& state, SecretStore& secrets, SpeechEngine& speech) {
  d.add("list_projects", [](const Args&) { return value_or(list_projects()); });
  d.add("new_project_path", [](const Args& a) -> Result<ordered_json> {
    auto id = a.text("id");
    if (!id) return id.take_error();
    return value_or(new_project_path(*id));
  });
  d.add("open_project", [&state](const Args& a) -> Result<ordered_json> {
    auto path = a.text("path");
    if (!path) return path.take_error();
    auto known = a.optional_integer("schemaVersion");
    if (!known) return known.take_error();
    return null_or(open_project(state, *path, *known));
  });
  d.add("close_project", [&state](const Args&) { return null_or(close_project(state)); });
  d.add("remove_project", [&state](const Args& a) -> Result<ordered_json> {
    auto path = a.text("path");
    if (!path) return path.take_error();
    return null_or(remove_project(state, *path));
  });
  d.add("open_new_hidden_project", [&state](const Args& a) -> Result<ordered_json> {
    auto id = a.text("id");
    if (!id) return id.take_error();
    return value_or(open_new_hidden_project(state, *id));
  });
  d.add("publish_project", [&state](const Args&) { return value_or(publish_project(state)); });
  d.add("discard_project", [&state](const Args&) { return null_or(discard_project(state)); });
  d.add("import_project_file", [](const Args& a) -> Result<ordered_json> {
    auto source = a.text("sourcePath");
    if (!source) return source.take_error();
    auto id = a.text("id");
    if (!id) return id.take_error();
    return value_or(import_project_file(*source, *id));
  });

  d.add_text("db_query", [&state](const Args& a) -> Result<std::string> {
    auto sql = a.text("sql");
    if (!sql) return sql.take_error();
    auto params = a.optional_array("params");
    if (!params) return params.take_error();
    auto packed = a.optional_flag("packed");
    if (!packed) return packed.take_error();
    // `packed` picks between the two encoders; both run on the open connection under the lock.
    return with_open_project(state, [&](OpenProject& p) {
      return *packed ? sql_query_packed_json(p.db.get(), *sql, *params) : sql_query_json(p.db.get(), *sql, *params);
    });
  });
  d.add("db_exec", [&state](const Args& a) -> Result<ordered_json> {
    auto statements = a.array("statements");
    if (!statements) return statements.take_error();
    return with_open_project(state,
                             [&](OpenProject& p) { return null_or(sql_exec(p.db.get(), *statements)); });
  });
  d.add("db_script", [&state](const Args& a) -> Result<ordered_json> {
    auto script = a.text("script");
    if (!script) return script.take_error();
    return with_open_project(state, [&](OpenProject& p) { return null_or(sql_script(p.db.get(), *script)); });
  });

  d.add("backup_now", [&state](const Args& a) -> Result<ordered_json> {
    auto reason = a.text("reason");
    if (!reason) return reason.take_error();
    return value_or(backup_into(state, "kopie", *reason));
  });
  // Uses the fixed reason kEmergencyReason, which write_backup compares against to decide whether
  // the folder is thinned afterwards.
  d.add("emergency_backup",
        [&state](const Args&) { return value_or(backup_into(state, "awaryjne", kEmergencyReason)); });
  // Needs no open project. Both subfolders are read and merged, and because sort_newest_first is
  // stable, copies with equal times keep "kopie" before "awaryjne".
  d.add("list_backups", [](const Args& a) -> Result<ordered_json> {
    auto project = a.text("projectPath");
    if (!project) return project.take_error();
    std::vector<BackupRecord> all;
    for (const char* sub : {"kopie", "awaryjne"}) {
      auto folder = backup_folder_of(sub, *project);
      if (!folder) return folder.take_error();
      auto records = list_backup_folder(*folder);
      all.insert(all.end(), records.begin(), records.end());
    }
    sort_newest_first(all);
    return backup_records(all);
  });
  d.add("restore_backup", [&state](const Args& a) -> Result<ordered_json> {
    auto backup = a.text("backupPath");
    if (!backup) return backup.take_error();
    auto known = a.optional_integer("schemaVersion");
    if (!known) return known.take_error();
    // The restore runs under the lock on the open project itself, so no other command sees the
    // connection part-way.
    return with_open_project(state, [&](OpenProject& p) { return null_or(restore_backup(p, *backup, *known)); });
  });

  d.add("read_style_library", [](const Args&) { return value_or_null(read_style_library()); });
  d.add("write_style_library", [](const Args& a) -> Result<ordered_json> {
    auto content = a.text("content");
    if (!content) return content.take_error();
    return null_or(write_style_library(*content));
  });
  d.add("write_text_file", [](const Args& a) -> Result<ordered_json> {
    auto path = a.text("path");
    if (!path) return path.take_error();
    auto content = a.text("content");
    if (!content) return content.take_error();
    return null_or(write_text_file(*path, *content));
  });
  d.add("write_binary_file", [](const Args& a) -> Result<ordered_json> {
    auto path = a.text("path");
    if (!path) return path.take_error();
    auto content = a.bytes("content");
    if (!content) return content.take_error();
    return null_or(write_binary_file(*path, *content));
  });
  // Stream commands lock directly rather than through with_open_project, so they work with no
  // project open.
  d.add("file_stream_open", [&state](const Args& a) -> Result<ordered_json> {
    auto path = a.text("path");
    if (!path) return path.take_error();
    std::lock_guard guard(state.lock);
    return value_or(state.streams.open(*path));
  });
  d.add("file_stream_append", [&state](const Args& a) -> Result<ordered_json> {
    auto id = a.text("id");
    if (!id) return id.take_error();
    auto text = a.text("text");
    if (!text) return text.take_error();
    std::lock_guard guard(state.lock);
    return null_or(state.streams.append(*id, *text));
  });
  // Rows of a table of the open project go into a stream without crossing
  // the bridge: {rows, last, done}; the next call goes on after `last`.
  d.add("file_stream_append_rows", [&state](const Args& a) -> Result<ordered_json> {
    auto id = a.text("id");
    if (!id) return id.take_error();
    auto table = a.text("table");
    if (!table) return table.take_error();
    auto after = a.optional_integer("after");
    if (!after) return after.take_error();
    auto nested = a.optional_array("nested");
    if (!nested) return nested.take_error();
    auto continued = a.flag("continued");
    if (!continued) return continued.take_error();
    std::set<std::string> columns;
    // Every entry of `nested` must be a string, and duplicates collapse in the set.
    for (const auto& c : *nested) {
      if (!c.is_string()) return fail("file_stream_append_rows: argument „nested” musi być tablicą tekstów");
      columns.insert(c.get<std::string>());
    }
    return with_open_project(state, [&](OpenProject& p) -> Result<ordered_json> {
      // For an id with no stream, the error is taken from append on that id, before any row is
      // read.
      if (!state.streams.has(*id)) return state.streams.append(*id, "").take_error();
      // One buffer for all the calls over a table: a fresh one of megabytes
      // each time cost the system more than the rows themselves.
      static std::string text;
      text.clear();
      // Reserves 4 MiB plus 1 MiB (5,242,880 bytes), which leaves room beyond the 4,194,304 bytes
      // passed as the limit.
      text.reserve(kRowsPerAppend + (1 << 20));
      auto rows = append_table_rows(p.db.get(), *table, *after, columns, *continued, 1, kRowsPerAppend, text);
      // A failed read skips the append and becomes the Status reported below.
      Status written = rows ? state.streams.append(*id, text) : Status(rows.take_error());
      // After a failure or the table's end, swapping with an empty string frees the buffer's
      // memory. Between calls over an unfinished table, the buffer keeps its capacity.
      if (!rows || !written || rows->done) std::string().swap(text);
      if (!written) return written.take_error();
      ordered_json out;
      out["rows"] = rows->rows;
      // null when no row key came back; otherwise it is the value to pass as `after` next time.
      out["last"] = rows->last ? ordered_json(*rows->last) : ordered_json(nullptr);
      out["done"] = rows->done;
      return out;
    });
  });
  d.add("file_stream_commit", [&state](const Args& a) -> Result<ordered_json> {
    auto id = a.text("id");
    if (!id) return id.take_error();
    std::lock_guard guard(state.lock);
    return null_or(state.streams.commit(*id));
  });
  d.add("file_stream_abort", [&state](const Args& a) -> Result<ordered_json> {
    auto id = a.text("id");
    if (!id) return id.take_error();
    std::lock_guard guard(state.lock);
    state.streams.abort(*id);
    return ordered_json(nullptr);
  });
  d.add("read_manuskript", [](const Args& a) -> Result<ordered_json> {
    auto path = a.text("path");
    if (!path) return path.take_error();
    auto read = read_manuskript(*path);
    if (!read) return read.take_error();
    ordered_json files = ordered_json::object();
    // Each file becomes a key of an object; if a name repeats, the later text replaces the earlier
    // one.
    for (auto& [name, text] : read->files) files[name] = std::move(text);
    ordered_json out;
    out["files"] = std::move(files);
    out["unreadable"] = read->unreadable;
    out["recoded"] = read->recoded;
    return out;
  });
  // Only resolves the path; the folder may not exist yet.
  d.add("data_folder", [](const Args&) { return value_or(resolve_data_folder()); });

  d.add("secret_set", [&secrets](const Args& a) -> Result<ordered_json> {
    auto name = a.text("name");
    if (!name) return name.take_error();
    auto value = a.text("value");
    if (!value) return value.take_error();
    return null_or(secret_set(secrets, *name, *value));
  });
  d.add("secret_get", [&secrets](const Args& a) -> Result<ordered_json> {
    auto name = a.text("name");
    if (!name) return name.take_error();
    return value_or_null(secret_get(secrets, *name));
  });
  d.add("secret_delete", [&secrets](const Args& a) -> Result<ordered_json> {
    auto name = a.text("name");
    if (!name) return name.take_error();
    return null_or(secret_delete(secrets, *name));
  });

  // Queues Polish text and answers at once; the utterance's end reaches the
  // page later as an event. An empty text asks for the voices.
  d.add("speak", [&speech](const Args& a) -> Result<ordered_json> {
    // `stop` is required and checked first; a true stop ignores every other argument and answers
    // an empty object.
    auto stop = a.flag("stop");
    if (!stop) return stop.take_error();
    if (*stop) {
      if (auto s = speech.stop(); !s) return s.take_error();
      return ordered_json::object();
    }
    auto text = a.text("text");
    if (!text) return text.take_error();
    // An empty text asks for the Polish voices; "pending" is added only when true, so its absence
    // means false.
    if (text->empty()) {
      auto voices = speech.polish_voices();
      if (!voices) return voices.take_error();
      ordered_json list = ordered_json::array();
      for (const auto& v : voices->voices) list.push_back({{"name", v.name}, {"language", v.language}});
      ordered_json out{{"voices", std::move(list)}};
      if (voices->pending) out["pending"] = true;
      return out;
    }
    auto voice = a.text("voice");
    if (!voice) return voice.take_error();
    auto rate = a.number("rate");
    if (!rate) return rate.take_error();
    auto utterance = speech.say(*text, *voice, *rate);
    if (!utterance) return utterance.take_error();
    return ordered_json{{"utterance", *utterance}};
  });
}

}  // namespace kalamo
