/*
 * Loads a project given either as a zip archive or as a small marker file beside a folder with the
 * same stem. It returns the project's text files as a map from relative path to UTF-8 text, plus
 * sorted lists of files it could not read or had to recode. read_manuskript looks at the first
 * bytes to choose read_zip or read_folder. Both skip hidden names, read only text extensions, and
 * stop with an error once the entry count, one file's size or the running total passes
 * ManuskriptLimits. Each file goes through take_text and manuskript_text_utf8, and projects with a
 * version below 1 are refused on both paths.
 */
#include "core/manuskript_files.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "core/data_folder.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace fs = std::filesystem;
namespace {

// Windows-1250 bytes 0x80–0xFF; the five unassigned ones give U+FFFD.
constexpr char32_t kCp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Writes code points below U+10000 only, in one to three bytes.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Replaces every "{key}" in the text. The search resumes after the inserted value, so a value that
// contains the mark is not filled again: filled("a {name}", "name", "x") gives "a x".
std::string filled(std::string text, const std::string& key, const std::string& value) {
  const std::string mark = "{" + key + "}";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

std::string shown_name(const fs::path& p) { return to_valid_utf8(p.filename().string()); }

// The limit is shown in MiB by shifting 20 bits: a total_bytes of 104857600 shows as "100".
Error too_large(const std::string& name, const ManuskriptLimits& limits) {
  return fail(filled(filled(kManuskriptTooLarge, "name", name), "limit", std::to_string(limits.total_bytes >> 20)));
}

// The texts the format keeps; anything else in a project is not carried over.
bool is_project_text(const std::string& path) {
  // When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the
  // base name.
  const std::string base = path.substr(path.rfind('/') + 1);
  if (base == "MANUSKRIPT" || base == "VERSION") return true;
  const auto dot = base.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = base.substr(dot + 1);
  // The extension is compared in lower case, so "Notes.TXT" counts as text.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "txt" || ext == "md" || ext == "opml" || ext == "xml";
}

// Names beginning with a dot (version control, editors' leftovers) are not
// part of the project; the program itself skips them too.
bool is_hidden(const std::string& path) {
  // Looks at the first character of every path component: "a/.git/x" is hidden, "a/b.txt" is not.
  size_t start = 0;
  while (start < path.size()) {
    if (path[start] == '.') return true;
    const size_t slash = path.find('/', start);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

// Adds one file's bytes: binary ones are only counted as unreadable.
void take_text(ManuskriptFiles& out, const std::string& path, std::string bytes) {
  // A NUL byte marks the file as binary; such a file is listed as unreadable and not decoded.
  if (bytes.find('\0') != std::string::npos) {
    out.unreadable.push_back(path);
    return;
  }
  bool recoded = false;
  std::string text = manuskript_text_utf8(bytes, &recoded);
  if (recoded) out.recoded.push_back(path);
  out.files.emplace(path, std::move(text));
}

// Accepts only 1 to 6 digits with surrounding whitespace, so std::stoi cannot overflow: " 1\n"
// gives 1, while "1.0" and "" fail. The empty failure message is replaced by the caller's own.
Result<int> version_number(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  size_t b = text.find_last_not_of(" \t\r\n");
  if (a == std::string::npos) return fail("");
  const std::string digits = text.substr(a, b - a + 1);
  if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return fail("");
  return std::stoi(digits);
}

// A project folder zipped by hand has every file under the folder's name;
// the program's own zips have them at the top.
void strip_common_folder(ManuskriptFiles& out) {
  // Runs only when neither marker is at the top. The files map is sorted, so its first entry
  // supplies the candidate folder name.
  if (out.files.count("MANUSKRIPT") || out.files.count("VERSION") || out.files.empty()) return;
  const std::string& first = out.files.begin()->first;
  const auto slash = first.find('/');
  if (slash == std::string::npos) return;
  const std::string prefix = first.substr(0, slash + 1);
  // For example, "Novel/MANUSKRIPT" and "Novel/outline.opml" become "MANUSKRIPT" and
  // "outline.opml". Nothing changes if any file lies outside "Novel/".
  if (!out.files.count(prefix + "MANUSKRIPT")) return;
  for (const auto& [path, text] : out.files)
    if (path.compare(0, prefix.size(), prefix) != 0) return;
  std::map<std::string, std::string> files;
  for (auto& [path, text] : out.files) files.emplace(path.substr(prefix.size()), std::move(text));
  out.files = std::move(files);
  // The unreadable and recoded lists are shortened the same way, so their entries keep matching
  // the keys of files.
  for (std::vector<std::string>* list : {&out.unreadable, &out.recoded})
    for (std::string& path : *list)
      if (path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
}

// zip_discard closes the archive without writing anything back, which suits an archive opened
// read-only.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

Result<ManuskriptFiles> read_zip(const fs::path& msk, const ManuskriptLimits& limits) {
  const std::string name = shown_name(msk);
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(msk.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    // A file that is not a zip at all gets the not-a-project message; every other open error is
    // reported as damage, with libzip's reason.
    if (code == ZIP_ER_NOZIP) return fail(filled(kManuskriptNotProject, "name", name));
    return fail(filled(filled(kManuskriptDamaged, "name", name), "reason", reason));
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // A negative count, which libzip returns on error, is reported as too large as well.
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.entries) return too_large(name, limits);

  // Every name is checked before anything is read: one that would leave its
  // folder marks the archive as made to harm, not as an old project.
  std::vector<std::pair<zip_uint64_t, std::string>> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    // ZIP_FL_ENC_RAW gives the name's stored bytes without conversion, so the names pass through
    // to_valid_utf8 before they are shown or kept.
    const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!raw) continue;
    const std::string entry = raw;
    const std::string path = safe_relative_path(entry);
    // safe_relative_path returns an empty string for an unsafe name, and one such entry fails the
    // whole import.
    if (path.empty()) return fail(filled(filled(kManuskriptBadPath, "name", name), "path", to_valid_utf8(entry)));
    // Folder entries end in a slash; they are checked as paths above, but nothing is read from
    // them.
    if (entry.back() == '/') continue;  // a folder
    entries.emplace_back(static_cast<zip_uint64_t>(i), to_valid_utf8(path));
  }

  ManuskriptFiles out;
  std::uint64_t total = 0;
  for (const auto& [index, path] : entries) {
    if (is_hidden(path)) continue;
    if (!is_project_text(path)) {
      out.unreadable.push_back(path);
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      out.unreadable.push_back(path);
      continue;
    }
    // Comparing with total_bytes - total cannot overflow, since total never exceeds total_bytes.
    if (st.size > limits.file_bytes || st.size > limits.total_bytes - total) return too_large(name, limits);
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), index, 0));
    if (!file) {
      out.unreadable.push_back(path);
      continue;
    }
    // The stored size is only a claim: reading stops at the cap whatever it says.
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
      // Checked after each chunk, so a false stored size cannot make reading run past a limit by
      // more than one 64 KiB buffer.
      if (bytes.size() > limits.file_bytes || bytes.size() > limits.total_bytes - total) return too_large(name, limits);
    }
    if (failed) {
      out.unreadable.push_back(path);
      continue;
    }
    total += bytes.size();
    take_text(out, path, std::move(bytes));
  }

  // Strips the common folder first, so markers that sat under the folder name are found below.
  strip_common_folder(out);
  // Files of the first layout (before 0.3) came zipped without a version
  // marker, or with the transitional VERSION holding 0.
  int version = 0;
  // MANUSKRIPT is looked up first and VERSION only when MANUSKRIPT is absent; a marker that holds
  // no number means not a project. With neither marker, version stays 0 and the old-layout message
  // follows.
  for (const char* marker : {"MANUSKRIPT", "VERSION"}) {
    auto it = out.files.find(marker);
    if (it == out.files.end()) continue;
    auto v = version_number(it->second);
    if (!v) return fail(filled(kManuskriptNotProject, "name", name));
    version = *v;
    break;
  }
  if (version < 1) return fail(filled(kManuskriptOldLayout, "name", name));
  // The lists are sorted so the result does not depend on archive order; files, a map, is already
  // sorted.
  std::sort(out.unreadable.begin(), out.unreadable.end());
  std::sort(out.recoded.begin(), out.recoded.end());
  return out;
}

// At most cap + 1 bytes, so a caller sees when a file is longer than it said.
Result<std::string> read_small_file(const fs::path& p, std::uint64_t cap) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return fail(os_error_text(errno));
  // The buffer for cap + 1 bytes is allocated up front, and gcount then trims it to what was read.
  // Reaching the end of the file early is normal and not an error.
  std::string bytes(static_cast<size_t>(cap) + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return fail(os_error_text(errno));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

Result<ManuskriptFiles> read_folder(const fs::path& msk, const fs::path& folder, const ManuskriptLimits& limits) {
  const std::string name = shown_name(msk);
  ManuskriptFiles out;
  std::uint64_t total = 0;
  std::uint64_t seen = 0;
  std::error_code ec;
  // Symbolic links are not followed: the project is what lies in its folder.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return fail(to_valid_utf8(ec.message()));
  // skip_permission_denied passes over folders that cannot be opened instead of failing the walk.
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return fail(to_valid_utf8(ec.message()));
    // Every entry counts toward the limit, folders and hidden names included.
    if (++seen > limits.entries) return too_large(name, limits);
    const fs::directory_entry& entry = *it;
    const std::string path = to_valid_utf8(entry.path().lexically_relative(folder).generic_string());
    // A symbolic link is listed as unreadable unless its name is hidden, and it is never read.
    if (entry.is_symlink(ec)) {
      if (!is_hidden(path)) out.unreadable.push_back(path);
      continue;
    }
    if (entry.is_directory(ec)) {
      // A hidden folder is not entered, so nothing under it is counted or read.
      if (is_hidden(path)) it.disable_recursion_pending();
      continue;
    }
    if (is_hidden(path)) continue;
    if (!entry.is_regular_file(ec) || !is_project_text(path)) {
      out.unreadable.push_back(path);
      continue;
    }
    const std::uint64_t size = entry.file_size(ec);
    if (ec) {
      out.unreadable.push_back(path);
      continue;
    }
    // The reported size is checked before reading; read_small_file then stops one byte past it.
    if (size > limits.file_bytes || size > limits.total_bytes - total) return too_large(name, limits);
    auto bytes = read_small_file(entry.path(), size);
    if (!bytes) {
      out.unreadable.push_back(path);
      continue;
    }
    // One byte more than the reported size means the file changed while it was read.
    if (bytes->size() > size) {  // grew while read
      out.unreadable.push_back(path);
      continue;
    }
    total += bytes->size();
    take_text(out, path, std::move(*bytes));
  }
  std::sort(out.unreadable.begin(), out.unreadable.end());
  std::sort(out.recoded.begin(), out.recoded.end());
  return out;
}

}  // namespace

// Returns a relative path with "/" separators, or an empty string for an unsafe name: absolute,
// with a backslash or NUL, or with a ".." component.
std::string safe_relative_path(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return "";
  // A second character ':' marks a drive-letter path.
  if (name.size() >= 2 && name[1] == ':') return "";  // "C:…"
  std::string out;
  size_t start = 0;
  // Uses <= so the last component is processed; a trailing slash yields a final empty part, which
  // is skipped.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    const std::string part = name.substr(start, slash - start);
    start = slash + 1;
    // Empty and "." components drop out: "a//./b/" becomes "a/b", while "a/../b" is refused.
    if (part.empty() || part == ".") continue;
    if (part == "..") return "";
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// Returns the text as UTF-8. recoded reports whether the bytes were read as the Windows code page
// rather than as UTF-8.
std::string manuskript_text_utf8(std::string_view bytes, bool* recoded) {
  if (recoded) *recoded = false;
  // A leading three-byte mark is dropped before anything is checked.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (is_valid_utf8(bytes)) return std::string(bytes);
  // Counts valid multi-byte sequences against stray bytes; plain ASCII counts toward neither.
  size_t good = 0, bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) {
      ++bad;
      ++i;
    } else {
      // For example, three two-byte letters and one stray byte stay UTF-8, and the stray byte
      // becomes a replacement character. ASCII text with a single stray high byte has good 0 and
      // bad 1, so it is recoded.
      if (n > 1) ++good;
      i += n;
    }
  }
  // A text that is mostly UTF-8 keeps its letters; one with few or no UTF-8
  // sequences was written by an editor set to the Windows code page.
  if (good > bad) return to_valid_utf8(bytes);
  // From here on every byte maps to one code point: ASCII stays as it is and high bytes go through
  // kCp1250High.
  if (recoded) *recoded = true;
  std::string out;
  // Extra room is reserved because high bytes grow to two or three bytes each.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      append_utf8(out, kCp1250High[c - 0x80]);
  }
  return out;
}

Result<ManuskriptFiles> read_manuskript(const std::string& msk_path, const ManuskriptLimits& limits) {
  const fs::path msk(msk_path);
  const std::string name = shown_name(msk);
  std::error_code ec;
  // The project path must be a file; a folder passed directly is refused.
  if (fs::is_directory(msk, ec)) return fail(filled(kManuskriptNotProject, "name", name));
  // A marker is a number on one line; anything longer is a zip or not a project.
  auto head = read_small_file(msk, 64);
  // read_small_file reads up to 65 bytes here, so a longer file shows up as size 65.
  if (!head) return fail("Nie można otworzyć pliku „" + name + "”: " + head.error());
  // These are the zip signatures for an archive with entries and for an empty archive.
  if (head->size() >= 4 && head->compare(0, 4, "PK\x03\x04") == 0) return read_zip(msk, limits);
  if (head->size() >= 4 && head->compare(0, 4, "PK\x05\x06") == 0) return read_zip(msk, limits);  // empty zip
  auto version = version_number(*head);
  // A marker longer than 64 bytes, or one that is not a number, means not a project.
  if (!version || head->size() > 64) return fail(filled(kManuskriptNotProject, "name", name));
  if (*version < 1) return fail(filled(kManuskriptOldLayout, "name", name));
  // The folder takes the marker's stem beside it: "novel.msk" looks for the folder "novel".
  const fs::path folder = msk.parent_path() / msk.stem();
  if (!fs::is_directory(folder, ec))
    return fail(filled(filled(kManuskriptNoFolder, "name", name), "folder", shown_name(folder)));
  return read_folder(msk, folder, limits);
}

}  // namespace kalamo
