/*
 * Stream ids are decimal counters starting at 1, each mapped to a pending file. Each id stays
 * valid from open until commit or abort removes it from the map.
 */
#include "core/file_stream.h"

#include <utility>

#include "core/text_utf8.h"

namespace kalamo {
namespace {

Error unknown_stream(const std::string& id) { return fail("Nie ma otwartego zapisu pliku „" + id + "”"); }

}  // namespace

Result<std::string> FileStreams::open(const std::string& target) {
  auto pending = PendingFile::create(target);
  // A failed create uses up no id.
  if (!pending) return pending.take_error();
  std::string id = std::to_string(next_++);
  open_.emplace(id, std::move(*pending));
  return id;
}

Status FileStreams::append(const std::string& id, std::string_view text) {
  const auto it = open_.find(id);
  if (it == open_.end()) return unknown_stream(id);
  // Each piece is checked on its own, so a character split across two appends is rejected.
  if (!is_valid_utf8(text)) return fail(kNotUtf8);
  return it->second.append(text);
}

Status FileStreams::commit(const std::string& id) {
  // The entry is taken out before committing, so the id is closed whether the commit succeeds or
  // fails.
  auto node = open_.extract(id);
  if (node.empty()) return unknown_stream(id);
  return node.mapped().commit();
}

// An unknown id erases nothing.
void FileStreams::abort(const std::string& id) { open_.erase(id); }

}  // namespace kalamo
