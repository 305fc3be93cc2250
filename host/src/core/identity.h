// The program's identity, fixed at build time.
#pragma once

namespace kalamo {

inline constexpr const char* kProductName = "Kalamo";
inline constexpr const char* kVersion = "1.4.0";
inline constexpr const char* kDescription = "Kalamo — środowisko do pisania powieści";
// Names the default data folder and the credential-store service.
inline constexpr const char* kAppId = "pl.kalamo.Kalamo";

}  // namespace kalamo
