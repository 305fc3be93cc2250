#include "platform/secret_service.h"

namespace kalamo {
namespace {

class UnavailableStore final : public SecretStore {
 public:
  Status set(const std::string&, const std::string&) override { return fail(kText); }
  Result<std::optional<std::string>> get(const std::string&) override { return fail(kText); }
  Status remove(const std::string&) override { return fail(kText); }

 private:
  static constexpr const char* kText = "Schowek haseł nie jest jeszcze dostępny w tej wersji Kalamo";
};

}  // namespace

SecretStore& secret_service() {
  static UnavailableStore store;
  return store;
}

}  // namespace kalamo
