// Registers the host commands on a dispatcher.
#pragma once

#include "core/app_state.h"
#include "core/dispatcher.h"
#include "core/secret_store.h"
#include "core/speech.h"

namespace kalamo {

void register_commands(Dispatcher& dispatcher, AppState& state, SecretStore& secrets, SpeechEngine& speech);

}  // namespace kalamo
