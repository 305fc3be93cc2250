// The user interface's files carried inside the program, Brotli-compressed,
// looked up by absolute path ("/index.html").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalamo {

struct EmbeddedEntry {
  const char* path;
  std::size_t offset;
  std::size_t size;
  std::size_t raw_size;
};

struct EmbeddedTable {
  const unsigned char* blob;
  const EmbeddedEntry* entries;
  std::size_t count;
};

// Provided by the generated file of the build.
const EmbeddedTable& embedded_table();

struct EmbeddedFile {
  std::string bytes;
  std::string content_type;
};

// The decompressed file and its content type, or nothing for an unknown path.
std::optional<EmbeddedFile> load_embedded(const EmbeddedTable& table, std::string_view path);

std::string content_type_for(std::string_view path);

std::optional<std::string> brotli_decode(const unsigned char* data, std::size_t size, std::size_t raw_size);

}  // namespace kalamo
