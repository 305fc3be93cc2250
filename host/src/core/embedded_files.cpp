/*
 * Embedded user interface files are found by a linear search of the table for an exact path, then
 * Brotli-decoded into a buffer of their recorded size, and given a content type from their
 * extension.
 */
#include "core/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace kalamo {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},              {".woff", "font/woff"},
      {".png", "image/png"},                 {".json", "application/json"},
      {".ico", "image/x-icon"},              {".txt", "text/plain; charset=utf-8"},
  };
  // Extensions are compared case-sensitively, so "/A.HTML" gets application/octet-stream.
  for (const auto& [ext, type] : kTypes)
    if (ends_with(path, ext)) return type;
  return "application/octet-stream";
}

std::optional<std::string> brotli_decode(const unsigned char* data, std::size_t size, std::size_t raw_size) {
  std::string out(raw_size, '\0');
  size_t decoded = raw_size;
  // The buffer is exactly raw_size long, so output that is larger fails to decode, and output that
  // is shorter is rejected by the size check.
  if (BrotliDecoderDecompress(size, data, &decoded, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != raw_size) {
    return std::nullopt;
  }
  return out;
}

std::optional<EmbeddedFile> load_embedded(const EmbeddedTable& table, std::string_view path) {
  const EmbeddedEntry* end = table.entries + table.count;
  const EmbeddedEntry* e =
      std::find_if(table.entries, end, [&](const EmbeddedEntry& x) { return path == x.path; });
  if (e == end) return std::nullopt;
  auto bytes = brotli_decode(table.blob + e->offset, e->size, e->raw_size);
  // A damaged entry answers nothing, just as an unknown path does.
  if (!bytes) return std::nullopt;
  return EmbeddedFile{std::move(*bytes), content_type_for(path)};
}

}  // namespace kalamo
