#include "core/secrets.h"

#include <cstdlib>

#include "core/identity.h"

namespace kalamo {
namespace {

constexpr size_t kNameLimit = 513;
constexpr size_t kValueLimit = 2560;

Error too_long(const char* attribute, size_t limit) {
  return fail(std::string("Attribute '") + attribute + "' is longer than platform limit of " + std::to_string(limit) +
              " chars");
}

// Counts characters (code points); a stray byte that starts no sequence counts as one.
size_t characters(const std::string& s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Bytes the text takes as UTF-16: two per character, four for those beyond
// the basic plane (lead byte 0xF0 and above in UTF-8).
size_t utf16_bytes(const std::string& s) {
  size_t n = 0;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u & 0xC0) != 0x80) n += u >= 0xF0 ? 4 : 2;
  }
  return n;
}

}  // namespace

std::string secret_service_name() {
  const char* dir = std::getenv("KALAMO_DATA_DIR");
  return std::string(kAppId) + (dir && *dir ? ".test" : "");
}

Status check_secret_name(const std::string& name) {
  if (characters(name) > kNameLimit) return too_long("user", kNameLimit);
  return ok();
}

Status check_secret_value(const std::string& value) {
  if (utf16_bytes(value) > kValueLimit) return too_long("password encoded as UTF-16", kValueLimit);
  return ok();
}

Status secret_set(SecretStore& store, const std::string& name, const std::string& value) {
  if (auto c = check_secret_name(name); !c) return c;
  if (auto c = check_secret_value(value); !c) return c;
  return store.set(secret_service_name(), name, value);
}

Result<std::optional<std::string>> secret_get(SecretStore& store, const std::string& name) {
  if (auto c = check_secret_name(name); !c) return c.take_error();
  return store.get(secret_service_name(), name);
}

Status secret_delete(SecretStore& store, const std::string& name) {
  if (auto c = check_secret_name(name); !c) return c;
  return store.remove(secret_service_name(), name);
}

}  // namespace kalamo
