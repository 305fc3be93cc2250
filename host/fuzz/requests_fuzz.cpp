// Bridge requests as the page sends them, one JSON request per line, through
// the dispatcher and every command's argument decoding. Each input starts
// from an empty data folder with no project open, so a line can build on the
// lines before it (open a project, then query it).
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/fake_speech.h"
#include "core/secret_store.h"
#include "fuzz_support.h"

using namespace kalamo;

namespace {

// Secrets kept in memory: the real store is the session's keyring.
class MemorySecrets : public SecretStore {
 public:
  Status set(const std::string& service, const std::string& name, const std::string& value) override {
    values_[service + '\n' + name] = value;
    return ok();
  }
  Result<std::optional<std::string>> get(const std::string& service, const std::string& name) override {
    auto it = values_.find(service + '\n' + name);
    if (it == values_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Status remove(const std::string& service, const std::string& name) override {
    values_.erase(service + '\n' + name);
    return ok();
  }

 private:
  std::map<std::string, std::string> values_;
};

// Arguments the commands take as file paths. Commands write and rename files
// wherever the author chose, so the target only lets through paths that stay
// in its scratch folder.
bool stays_inside(const json& request) {
  if (!request.is_object()) return true;
  auto args = request.find("args");
  if (args == request.end() || !args->is_object()) return true;
  for (const char* name : {"path", "sourcePath", "backupPath", "projectPath"}) {
    auto it = args->find(name);
    if (it != args->end() && it->is_string() && !fuzz::confined_path(it->get_ref<const std::string&>()))
      return false;
  }
  return true;
}

constexpr std::size_t kMaxLines = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::scratch();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    AppState state;
    MemorySecrets secrets;
    FakeSpeech speech(std::vector<SpeechVoice>{{"Testowy", "pl"}});
    Dispatcher dispatcher;
    register_commands(dispatcher, state, secrets, speech);
    std::size_t start = 0;
    for (std::size_t n = 0; n < kMaxLines && start <= input.size(); ++n) {
      std::size_t end = input.find('\n', start);
      if (end == std::string_view::npos) end = input.size();
      const std::string line(input.substr(start, end - start));
      start = end + 1;
      if (!stays_inside(json::parse(line, nullptr, false))) continue;
      fuzz::new_step_budget();
      const auto answer = dispatcher.call_text(line);
      // What a transport sends back must always be one JSON value.
      if (!json::accept("{" + reply_members(answer) + "}")) __builtin_trap();
      std::lock_guard guard(state.lock);
      if (state.open) fuzz::limit_connection(state.open->db.get());
    }
    // Dropped without the closing backup: nothing of it outlives the input.
    std::lock_guard guard(state.lock);
    state.open.reset();
  }
  fuzz::empty_scratch();
  return 0;
}
