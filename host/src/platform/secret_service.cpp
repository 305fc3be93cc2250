/*
 * Implements SecretStore on the desktop Secret Service through libsecret's synchronous calls. Each
 * secret is addressed by a service and a name, stored as the two string attributes of one schema.
 * Every operation opens its own connection with connect, builds the attribute table with address,
 * and turns any GError into an Error through store_error, which tells an unreachable store apart
 * from one that answered with a failure. set stores into the default collection, get reads the
 * first matching item and requires valid UTF-8, and remove deletes every match; secret_service
 * hands out one static instance.
 */
#include "platform/secret_service.h"

#include <libsecret/secret.h>

#include <memory>

#include "core/identity.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace {

// One item per secret, found by the service and the secret's name.
const SecretSchema& schema() {
  // Built once on first use. Value initialisation leaves the unused attribute slots zeroed, which
  // ends libsecret's attribute list after "username".
  static const SecretSchema s = [] {
    SecretSchema x{};
    x.name = kAppId;
    x.flags = SECRET_SCHEMA_NONE;
    x.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    x.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return x;
  }();
  return s;
}

// Deleters that let unique_ptr release GLib and libsecret objects on every return path, error
// returns included.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ItemsFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

using Service = std::unique_ptr<SecretService, ObjectUnref>;
using Items = std::unique_ptr<GList, ItemsFree>;

// No session bus, no Secret Service on it, or a collection that stays
// locked: the store cannot be reached. Anything else the store reports is
// its failure.
bool unreachable(const GError* e) {
  // Any GIO error counts as unreachable; among libsecret's own errors only a locked collection
  // does.
  if (e->domain == G_IO_ERROR) return true;
  if (e->domain == SECRET_ERROR) return e->code == SECRET_ERROR_IS_LOCKED;
  if (e->domain != G_DBUS_ERROR) return false;
  switch (e->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_IO_ERROR:
    case G_DBUS_ERROR_BAD_ADDRESS:
    case G_DBUS_ERROR_AUTH_FAILED:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_NO_NETWORK:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_TIMED_OUT:
      return true;
    default:
      // The remaining D-Bus codes in this range report that the service process could not be
      // spawned, which also counts as unreachable.
      return e->code >= G_DBUS_ERROR_SPAWN_EXEC_FAILED && e->code <= G_DBUS_ERROR_SPAWN_NO_MEMORY;
  }
}

// Takes ownership of the GError and frees it, so callers must not free it themselves; its message
// follows the unreachable or failure prefix.
Error store_error(GError* raw) {
  std::unique_ptr<GError, ErrorFree> e(raw);
  return fail(std::string(unreachable(e.get()) ? kStoreUnreachable : kStoreFailure) + e->message);
}

Result<Service> connect() {
  GError* e = nullptr;
  // SECRET_SERVICE_OPEN_SESSION sets up the session that transferring secret values needs; without
  // it, loading and storing values would fail later.
  Service svc(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e));
  if (e) return store_error(e);
  return svc;
}

// The lookup attributes for one secret. set, get and remove all build this same pair, so all three
// reach the same item.
std::unique_ptr<GHashTable, TableUnref> address(const std::string& service, const std::string& name) {
  return std::unique_ptr<GHashTable, TableUnref>(
      secret_attributes_build(&schema(), "service", service.c_str(), "username", name.c_str(), nullptr));
}

// The items filed under the address, after asking for locked ones to be unlocked.
Result<Items> find(SecretService* svc, const std::string& service, const std::string& name, int flags) {
  GError* e = nullptr;
  // SECRET_SEARCH_UNLOCK is always added to the caller's flags. A null list with no error means
  // nothing matched.
  Items items(secret_service_search_sync(svc, &schema(), address(service, name).get(),
                                         static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | flags), nullptr, &e));
  if (e) return store_error(e);
  return items;
}

class SecretServiceStore final : public SecretStore {
 public:
  Status set(const std::string& service, const std::string& name, const std::string& value) override {
    auto svc = connect();
    if (!svc) return svc.take_error();
    std::unique_ptr<SecretValue, ValueUnref> secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    // The label reads "name.service", for example "token.example" for service "example" and name
    // "token"; lookups go by the attributes, never by this label.
    const std::string label = name + "." + service;
    GError* e = nullptr;
    // Storing under attributes that already match an item in the collection updates that item
    // instead of adding a second one.
    if (!secret_service_store_sync(svc->get(), &schema(), address(service, name).get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), secret.get(), nullptr, &e)) {
      return store_error(e);
    }
    return ok();
  }

  Result<std::optional<std::string>> get(const std::string& service, const std::string& name) override {
    auto svc = connect();
    if (!svc) return svc.take_error();
    auto items = find(svc->get(), service, name, SECRET_SEARCH_LOAD_SECRETS);
    if (!items) return items.take_error();
    // No matching item is not an error: it answers an empty optional.
    if (!items->get()) return std::optional<std::string>();
    // When several items share the address, only the first returned is read.
    auto* item = static_cast<SecretItem*>(items->get()->data);
    std::unique_ptr<SecretValue, ValueUnref> secret(secret_item_get_secret(item));
    if (!secret) {
      // Still locked: loading it brings the store's own account of why.
      GError* e = nullptr;
      if (!secret_item_load_secret_sync(item, nullptr, &e)) return store_error(e);
      secret.reset(secret_item_get_secret(item));
      if (!secret) return fail(std::string(kStoreFailure) + "the item holds no secret");
    }
    gsize size = 0;
    const gchar* bytes = secret_value_get(secret.get(), &size);
    // Building the string from its size keeps any embedded zero bytes, so the UTF-8 check sees the
    // whole value.
    std::string text(bytes, size);
    if (!is_valid_utf8(text)) return fail(kSecretNotText);
    return std::optional<std::string>(std::move(text));
  }

  Status remove(const std::string& service, const std::string& name) override {
    auto svc = connect();
    if (!svc) return svc.take_error();
    // SECRET_SEARCH_ALL returns every match, so all items under the address are deleted. Deletion
    // stops at the first failure, and no match at all answers ok.
    auto items = find(svc->get(), service, name, SECRET_SEARCH_ALL);
    if (!items) return items.take_error();
    for (GList* i = items->get(); i; i = i->next) {
      GError* e = nullptr;
      if (!secret_item_delete_sync(static_cast<SecretItem*>(i->data), nullptr, &e)) return store_error(e);
    }
    return ok();
  }
};

}  // namespace

// Function-local static: one store for the whole process, built on the first call.
SecretStore& secret_service() {
  static SecretServiceStore store;
  return store;
}

}  // namespace kalamo
