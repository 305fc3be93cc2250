// Registers the 21 host commands on a dispatcher.
#pragma once

#include "core/app_state.h"
#include "core/dispatcher.h"
#include "core/secret_store.h"

namespace kalamo {

void register_commands(Dispatcher& dispatcher, AppState& state, SecretStore& secrets);

}  // namespace kalamo
