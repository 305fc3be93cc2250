// The desktop's credential store (Secret Service through libsecret).
#pragma once

#include "core/secret_store.h"

namespace kalamo {

SecretStore& secret_service();

}  // namespace kalamo
