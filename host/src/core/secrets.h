// The secret commands: where a secret is filed and the limits it must keep.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "core/secret_store.h"

namespace kalamo {

// The application identifier, with ".test" appended while KALAMO_DATA_DIR is
// set and not empty, so test runs never see the author's secrets. Read anew
// at every call.
std::string secret_service_name();

// The credential store's limits: a name of at most 513 characters, a value
// of at most 2560 bytes as UTF-16.
Status check_secret_name(const std::string& name);
Status check_secret_value(const std::string& value);

Status secret_set(SecretStore& store, const std::string& name, const std::string& value);
Result<std::optional<std::string>> secret_get(SecretStore& store, const std::string& name);
Status secret_delete(SecretStore& store, const std::string& name);

}  // namespace kalamo
