// The credential store as the secret commands see it: one secret per
// service and name.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace kalamo {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Stores or replaces the value.
  virtual Status set(const std::string& service, const std::string& name, const std::string& value) = 0;
  // nullopt when no such secret exists.
  virtual Result<std::optional<std::string>> get(const std::string& service, const std::string& name) = 0;
  // Succeeds also when no such secret exists.
  virtual Status remove(const std::string& service, const std::string& name) = 0;
};

// Texts every store answers with, {detail} being the store's own words.
inline constexpr const char* kStoreFailure = "Platform secure storage failure: ";
inline constexpr const char* kStoreUnreachable = "Couldn't access platform secure storage: ";
inline constexpr const char* kSecretNotText = "Data is not UTF-8 encoded";

}  // namespace kalamo
