/*
 * Escapes text into a JSON string literal in one pass. Runs of bytes that need no change are
 * copied with one append, and only quotes, backslashes, control bytes and bytes of 0x80 and up are
 * handled one at a time.
 */
#include "core/json_text.h"

#include <array>

#include "core/text_utf8.h"

namespace kalamo {
namespace {

enum : unsigned char { kPlain, kEscape, kMultiByte };

// A byte's class picks the path: kEscape for control bytes, '"' and '\', kMultiByte for 0x80 and
// up, kPlain for the rest.
constexpr std::array<unsigned char, 256> kByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    kinds[c] = c < 0x20 || c == '"' || c == '\\' ? kEscape : c >= 0x80 ? kMultiByte : kPlain;
  }
  return kinds;
}();

void append_escape(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const size_t size = s.size();
  size_t run = 0;  // start of the bytes not yet copied
  size_t i = 0;
  while (i < size) {
    const unsigned char c = bytes[i];
    const unsigned char kind = kByteKinds[c];
    if (kind == kPlain) {
      ++i;
    } else if (kind == kEscape) {
      out.append(s.data() + run, i - run);
      append_escape(out, c);
      run = ++i;
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < size && (bytes[i + 1] & 0xC0) == 0x80) {
      // This case needs no call to utf8_sequence_length.
      i += 2;  // the two-byte letters of Polish and most European languages
    } else if (const size_t n = utf8_sequence_length(s, i); n > 0) {
      i += n;
    } else {
      // A byte that starts no well-formed sequence is replaced on its own, and scanning goes on
      // from the next byte.
      out.append(s.data() + run, i - run);
      out += "\xEF\xBF\xBD";
      run = ++i;
    }
  }
  out.append(s.data() + run, size - run);
  out += '"';
}

}  // namespace kalamo
