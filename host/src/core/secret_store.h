// The credential store as the secret commands see it.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace kalamo {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual Status set(const std::string& name, const std::string& value) = 0;
  // nullopt when no such secret exists.
  virtual Result<std::optional<std::string>> get(const std::string& name) = 0;
  // Succeeds also when no such secret exists.
  virtual Status remove(const std::string& name) = 0;
};

}  // namespace kalamo
