/*
 * Writes table rows and stored JSON text exactly as JSON.stringify(value, null, 2) would write
 * them in the web view, without building JavaScript values. append_table_rows steps an SQLite
 * query and orders each row's columns as the web view would. It writes numbers through
 * append_js_number, strings through append_json_string, and columns marked as nested through
 * append_nested_json. append_nested_json first tries DirectWriter, which parses and writes in one
 * pass. Only when an object has an array-index name or a repeated name does it throw that output
 * away and use Parser, which builds a Value tree that write_value prints. Both readers share
 * Parser's cursor, string and number code, so strings and numbers come out the same either way.
 */
#include "core/json_rows.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json_text.h"
#include "core/sqlite_db.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Starts a new line indented two spaces per level, the 2 of JSON.stringify(value, null, 2); depth
// 3 gives a newline and six spaces.
void indent(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// A member name the web view puts before all others: an array index, that is
// a whole number below 2^32 - 1 written without leading zeros.
std::optional<std::uint32_t> array_index(std::string_view name) {
  // Ten digits at most, and no leading zero except in "0" itself: "07" and "" stay plain names,
  // while "0" is an index.
  if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // 4294967295 itself is excluded, so "4294967294" is the largest index and "4294967295" keeps its
  // place among the other names.
  if (n >= 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// Members in the order the web view keeps an object's keys: array indexes in
// ascending order first, then the others in the order they came.
template <class T>
void order_like_the_web_view(std::vector<std::pair<std::string, T>>& members,
                             std::string_view (*name_of)(const std::string&)) {
  // Holds pairs of (index value, position), so sorting gives numeric order rather than text order:
  // "10" comes after "2".
  std::vector<std::pair<std::uint32_t, size_t>> indexes;
  for (size_t i = 0; i < members.size(); ++i) {
    if (auto n = array_index(name_of(members[i].first))) indexes.emplace_back(*n, i);
  }
  // No name is an index in the common case, and the members then stay as they are without any
  // copy.
  if (indexes.empty()) return;
  std::sort(indexes.begin(), indexes.end());
  std::vector<std::pair<std::string, T>> ordered;
  ordered.reserve(members.size());
  // taken marks the members already moved, so the second pass moves each remaining one exactly
  // once, in its first order.
  std::vector<bool> taken(members.size());
  for (const auto& [n, i] : indexes) {
    ordered.push_back(std::move(members[i]));
    taken[i] = true;
  }
  for (size_t i = 0; i < members.size(); ++i) {
    if (!taken[i]) ordered.push_back(std::move(members[i]));
  }
  members = std::move(ordered);
}

// ---- JSON as the web view's JSON.parse reads it ------------------------------

struct Value {
  // Declared, so that clang with libstdc++ does not need the pair of a member
  // (holding this still incomplete type) complete too early.
  Value() = default;
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() = default;

  // A literal keeps only its finished output text; kArray fills items and kObject fills members,
  // and the other vector stays empty.
  enum Kind { kLiteral, kArray, kObject } kind = kLiteral;
  std::string text;  // a literal's output text: a number, a quoted string, true, false, null
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;  // names as output text, in quotes
};

// Recursive-descent reader of the JSON grammar that accepts what JSON.parse accepts: only the four
// JSON whitespace characters, no trailing commas, strict numbers. Anything else makes it return
// false, with i_ left wherever reading stopped.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  bool parse(Value& out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    // Anything but whitespace after the value fails the whole parse, as JSON.parse throws on it.
    return i_ == s_.size();
  }

 protected:
  // A value nested more than 1000 containers below the top fails rather than recursing further.
  static constexpr int kMaxDepth = 1000;

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // substr clamps at the end of the text, so a short tail such as "tr" simply fails to match.
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  bool value(Value& out, int depth) {
    if (depth > kMaxDepth || i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    out.kind = Value::kLiteral;
    if (c == '"') return string(out.text);
    // The literals are tried before numbers; anything else goes to number(), which fails on a
    // letter or a stray character.
    for (const char* w : {"true", "false", "null"}) {
      if (word(w)) {
        out.text = w;
        return true;
      }
    }
    return number(out.text);
  }

  bool array(Value& out, int depth) {
    out.kind = Value::kArray;
    ++i_;
    skip_space();
    if (eat(']')) return true;
    for (;;) {
      skip_space();
      // The element is added first and then parsed in place; on failure the half-filled tree is
      // dropped with the whole parse.
      out.items.emplace_back();
      if (!value(out.items.back(), depth + 1)) return false;
      skip_space();
      if (eat(']')) return true;
      if (!eat(',')) return false;
    }
  }

  bool object(Value& out, int depth) {
    out.kind = Value::kObject;
    ++i_;
    skip_space();
    if (eat('}')) return true;
    std::unordered_map<std::string, size_t> seen;
    for (;;) {
      skip_space();
      std::string name;
      if (i_ >= s_.size() || s_[i_] != '"' || !string(name)) return false;
      skip_space();
      if (!eat(':')) return false;
      skip_space();
      Value member;
      if (!value(member, depth + 1)) return false;
      // A name given twice keeps its first place and takes its last value.
      if (auto [at, fresh] = seen.emplace(name, out.members.size()); !fresh) {
        out.members[at->second].second = std::move(member);
      } else {
        out.members.emplace_back(std::move(name), std::move(member));
      }
      skip_space();
      if (eat('}')) break;
      if (!eat(',')) return false;
    }
    // Strips the surrounding quotes so array_index sees bare digits; escaped digits were already
    // written as plain digits by put_char.
    order_like_the_web_view(out.members, +[](const std::string& quoted) {
      return std::string_view(quoted).substr(1, quoted.size() - 2);
    });
    return true;
  }

  // Reads exactly four hex digits of either case into unit; i_ moves only when all four are good.
  bool hex4(unsigned& unit) {
    if (i_ + 4 > s_.size()) return false;
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_ + k];
      unit <<= 4;
      if (c >= '0' && c <= '9') unit |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') unit |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') unit |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    i_ += 4;
    return true;
  }

  // Standard UTF-8 in one to four bytes. Lone surrogates never reach it because put_char escapes
  // them first.
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A code point as JSON.stringify writes it inside quotes.
  static void put_char(std::string& out, unsigned cp) {
    switch (cp) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\b': out += "\\b"; return;
      case '\f': out += "\\f"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      default: break;
    }
    if (cp < 0x20 || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // Control characters and surrogates without their pair stay escaped.
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
      return;
    }
    put_utf8(out, cp);
  }

  // Reads a string token and appends it as JSON.stringify would write it, quotes included.
  bool string(std::string& out) {
    // The caller has already checked that the opening quote is at i_.
    ++i_;
    out += '"';
    for (;;) {
      if (i_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        out += '"';
        return true;
      }
      // A raw control byte inside quotes is a syntax error for JSON.parse, so it fails here too.
      if (c < 0x20) return false;
      if (c != '\\') {
        // Runs of ordinary characters go over as they are.
        size_t end = i_;
        while (end < s_.size()) {
          const auto d = static_cast<unsigned char>(s_[end]);
          if (d == '"' || d == '\\' || d < 0x20) break;
          ++end;
        }
        // Bytes of 0x80 and up are copied unchanged, so the text must already be valid UTF-8;
        // append_table_rows sees to that before calling.
        out.append(s_.substr(i_, end - i_));
        i_ = end;
        continue;
      }
      ++i_;
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"': put_char(out, '"'); break;
        case '\\': put_char(out, '\\'); break;
        // "\/" comes out as a plain "/", since put_char has no escape for it.
        case '/': put_char(out, '/'); break;
        case 'b': put_char(out, '\b'); break;
        case 'f': put_char(out, '\f'); break;
        case 'n': put_char(out, '\n'); break;
        case 'r': put_char(out, '\r'); break;
        case 't': put_char(out, '\t'); break;
        case 'u': {
          unsigned unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
            const size_t back = i_;
            i_ += 2;
            unsigned low = 0;
            if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
              put_char(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
              break;
            }
            i_ = back;
          }
          put_char(out, unit);
          break;
        }
        default:
          return false;
      }
    }
  }

  // Checks the JSON number grammar by hand, since from_chars alone accepts forms such as "inf". It
  // then writes the value back in Number#toString form, so "1.50" becomes "1.5" and "1e2" becomes
  // "100".
  bool number(std::string& out) {
    const size_t start = i_;
    eat('-');
    // A leading zero stands alone: in "012" the "12" is left over and the enclosing parse fails.
    if (eat('0')) {
    } else if (i_ < s_.size() && s_[i_] >= '1' && s_[i_] <= '9') {
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    } else {
      return false;
    }
    if (eat('.')) {
      const size_t digits = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == digits) return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!eat('+')) eat('-');
      const size_t digits = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == digits) return false;
    }
    const std::string token(s_.substr(start, i_ - start));
    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec == std::errc::result_out_of_range || end != token.data() + token.size()) {
      // Beyond the range of a double: strtod rounds as the web view does (to
      // infinity or to zero), read with a full stop whatever the locale.
      static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
      value = strtod_l(token.c_str(), nullptr, c_locale);
    }
    // Negative zero compares equal to zero and is written "0", as JSON.stringify writes it.
    append_js_number(out, value);
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// The same reading, written out as it goes: most stored JSON (every document
// the editor saved) has no member names to reorder or repeated, and needs no
// tree. Gives up (careful() then) on the first object that has them.
class DirectWriter : Parser {
 public:
  DirectWriter(std::string_view text, std::string& out) : Parser(text), out_(out) {}

  // depth is the indent the output starts from. level counts nesting for kMaxDepth, so a caller
  // can start at any indent without using up the depth limit.
  bool write(int depth) {
    skip_space();
    if (!value(depth, 0)) return false;
    skip_space();
    return i_ == s_.size();
  }
  bool careful() const { return careful_; }

 private:
  // Because the names are the same, these hide Parser's value, array and object; string() and
  // number() are reused and write straight into out_.
  bool value(int depth, int level) {
    if (level > kMaxDepth || i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') return object(depth, level);
    if (c == '[') return array(depth, level);
    if (c == '"') return string(out_);
    for (const char* w : {"true", "false", "null"}) {
      if (word(w)) {
        out_ += w;
        return true;
      }
    }
    return number(out_);
  }

  bool array(int depth, int level) {
    ++i_;
    skip_space();
    if (eat(']')) {
      out_ += "[]";
      return true;
    }
    out_ += '[';
    for (bool first = true;; first = false) {
      if (!first) out_ += ',';
      indent(out_, depth + 1);
      skip_space();
      if (!value(depth + 1, level + 1)) return false;
      skip_space();
      if (eat(']')) break;
      if (!eat(',')) return false;
    }
    indent(out_, depth);
    out_ += ']';
    return true;
  }

  bool object(int depth, int level) {
    ++i_;
    skip_space();
    if (eat('}')) {
      out_ += "{}";
      return true;
    }
    out_ += '{';
    // Offsets rather than views are kept, since appending to out_ can move its buffer.
    std::vector<std::pair<size_t, size_t>> names;  // where each name stands in out_
    for (bool first = true;; first = false) {
      if (!first) out_ += ',';
      indent(out_, depth + 1);
      skip_space();
      const size_t at = out_.size();
      if (i_ >= s_.size() || s_[i_] != '"' || !string(out_)) return false;
      const std::string_view name(out_.data() + at + 1, out_.size() - at - 2);
      // An index name would have to move ahead of names already written, which a one-pass writer
      // cannot do.
      if (array_index(name)) return give_up();
      // A repeated name must take the later value at its first place, which has already been
      // written.
      for (const auto& [from, size] : names) {
        if (std::string_view(out_.data() + from, size) == name) return give_up();
      }
      names.emplace_back(at + 1, name.size());
      skip_space();
      if (!eat(':')) return false;
      out_ += ": ";
      skip_space();
      if (!value(depth + 1, level + 1)) return false;
      skip_space();
      if (eat('}')) break;
      if (!eat(',')) return false;
    }
    indent(out_, depth);
    out_ += '}';
    return true;
  }

  // Returning false ends the whole write; careful_ tells append_nested_json that the text was not
  // a syntax error and is worth reading again into a tree.
  bool give_up() {
    careful_ = true;
    return false;
  }

  std::string& out_;
  bool careful_ = false;
};

// UTF-8 check with plain ASCII taken a byte at a time without a call.
bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    // Only bytes from 0x80 up cost a call; zero means no well-formed sequence starts at i.
    const size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Prints a parsed tree in the same layout DirectWriter writes, with "[]" and "{}" for empty
// containers and ": " after each name.
void write_value(std::string& out, const Value& v, int depth) {
  switch (v.kind) {
    case Value::kLiteral:
      out += v.text;
      return;
    case Value::kArray:
      if (v.items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (size_t k = 0; k < v.items.size(); ++k) {
        if (k > 0) out += ',';
        indent(out, depth + 1);
        write_value(out, v.items[k], depth + 1);
      }
      indent(out, depth);
      out += ']';
      return;
    case Value::kObject:
      if (v.members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (size_t k = 0; k < v.members.size(); ++k) {
        if (k > 0) out += ',';
        indent(out, depth + 1);
        out += v.members[k].first;
        out += ": ";
        write_value(out, v.members[k].second, depth + 1);
      }
      indent(out, depth);
      out += '}';
      return;
  }
}

// Quotes an SQL identifier by doubling each quote inside it: a table named a"b becomes "a""b".
std::string quote_name(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Non-finite values give "null" and both zeros give "0"; every other value is laid out from its
// shortest round-trip digits.
void append_js_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += '0';  // -0 too
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
  // The shortest digits that read back as the same number, and where the
  // decimal point goes (n), laid out as Number#toString lays them out.
  char buf[64];
  // Scientific format without a precision gives the shortest digits that read back exactly: 1234.5
  // gives "1.2345e+03".
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  const std::string_view sci(buf, static_cast<size_t>(end - buf));
  const size_t e_at = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // Skips the 'e' and any '+' before the exponent, since from_chars does not accept a plus sign; a
  // '-' stays and is read as a negative exponent.
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const int k = static_cast<int>(digits.size());
  // n is the count of digits before the decimal point: for 1234.5, digits is "12345", the exponent
  // is 3 and n is 4.
  const int n = exponent + 1;
  // A whole number up to 21 digits: 100 has digits "1" and n = 3, giving "100". 1e21 has n = 22
  // and takes the exponent form "1e+21".
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: "12345" with n = 4 gives "1234.5".
    out.append(digits, 0, static_cast<size_t>(n));
    out += '.';
    out.append(digits, static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Small fractions get leading zeros: 0.000123 has digits "123" and n = -3, giving "0.000123".
    // 1e-7 has n = -6 and goes to the exponent form "1e-7".
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    // The exponent form writes one digit, then the rest after a point, then a signed exponent:
    // 1.5e300 gives "1.5e+300".
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 < 0 ? '-' : '+';
    out += std::to_string(std::abs(n - 1));
  }
}

bool append_nested_json(std::string& out, std::string_view text, int depth) {
  size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t' || text[first] == '\n' || text[first] == '\r'))
    ++first;
  // The first non-space byte must open an object or array. Stored text such as "42" is not nested,
  // and the caller then writes it as a string.
  if (first == text.size() || (text[first] != '{' && text[first] != '[')) return false;
  const size_t start = out.size();
  DirectWriter direct(text, out);
  if (direct.write(depth)) return true;
  // Drops whatever DirectWriter wrote before it stopped.
  out.resize(start);
  // Not careful means a real syntax error, so reading again into a tree would fail the same way.
  if (!direct.careful()) return false;
  Value value;
  if (!Parser(text).parse(value)) return false;
  write_value(out, value, depth);
  return true;
}

Result<RowsAppended> append_table_rows(sqlite3* db, const std::string& table, std::optional<std::int64_t> after,
                                       const std::set<std::string>& nested, bool continued, int depth,
                                       std::size_t budget, std::string& out) {
  // rowid comes first, so column 0 is always the row id and the table's own columns start at 1.
  // The WHERE clause appears only when resuming after a row.
  const std::string sql = "SELECT rowid, * FROM " + quote_name(table) + (after ? " WHERE rowid > ?" : "") +
                          " ORDER BY rowid";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    return fail(sqlite3_errmsg(db));
  Statement st(raw);
  if (after) sqlite3_bind_int64(raw, 1, *after);

  // Members as the SQL bridge gives them (names in byte order, of two columns
  // with one name the later) and the web view then keeps them.
  std::map<std::string, int> by_name;
  for (int i = 1; i < sqlite3_column_count(raw); ++i) {
    const char* name = sqlite3_column_name(raw, i);
    // The map keeps names in byte order, and when two columns share a name the later index
    // overwrites the earlier.
    by_name[to_valid_utf8(name ? name : "")] = i;
  }
  struct Column {
    std::string head;  // the member's name and ": ", after its line break
    int index;
    bool nested;
  };
  std::vector<std::pair<std::string, Column>> members;
  for (const auto& [name, index] : by_name) {
    std::string head;
    // Each column's name and ": " are built once here and reused for every row.
    append_json_string(head, name);
    head += ": ";
    members.emplace_back(name, Column{std::move(head), index, nested.count(name) > 0});
  }
  // These names are bare, with no quotes to strip before array_index sees them.
  order_like_the_web_view(members, +[](const std::string& name) { return std::string_view(name); });

  RowsAppended result;
  const size_t start = out.size();
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) {
      result.done = true;
      break;
    }
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    // A comma comes before every row but the first of the whole array; continued carries this
    // across calls.
    if (continued || result.rows > 0) out += ',';
    indent(out, depth + 1);
    if (members.empty()) {
      out += "{}";
    } else {
      out += '{';
      bool first = true;
      for (const auto& [name, column] : members) {
        if (!first) out += ',';
        first = false;
        indent(out, depth + 2);
        out += column.head;
        const int i = column.index;
        switch (sqlite3_column_type(raw, i)) {
          case SQLITE_INTEGER:
            // Integers beyond 2^53 are rounded to the nearest double.
            append_js_number(out, static_cast<double>(sqlite3_column_int64(raw, i)));
            break;
          case SQLITE_FLOAT:
            append_js_number(out, sqlite3_column_double(raw, i));
            break;
          case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
            const std::string_view text(p, static_cast<size_t>(sqlite3_column_bytes(raw, i)));
            // The repaired copy is tried only when the bytes are not valid UTF-8. If the text is
            // not an object or array, or does not parse, the original bytes are written as a
            // string below.
            if (column.nested) {
              // Read as the web view reads the bridge's answer: ill-formed bytes replaced.
              if (valid_utf8(text) ? append_nested_json(out, text, depth + 2)
                                      : append_nested_json(out, to_valid_utf8(text), depth + 2))
                break;
            }
            append_json_string(out, text);
            break;
          }
          // Blobs have no JSON form here and come out as null, like SQL NULL.
          default:  // NULL and BLOB
            out += "null";
        }
      }
      indent(out, depth + 1);
      out += '}';
    }
    ++result.rows;
    // Records each written row's id, so a caller that stops early can pass it back as after.
    result.last = sqlite3_column_int64(raw, 0);
    // Checked after a row is finished, so no row is ever split and each call writes at least one
    // row; done then stays false even if no rows are left.
    if (out.size() - start >= budget) break;
  }
  return result;
}

}  // namespace kalamo
