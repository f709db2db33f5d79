// The version of the server, in one place: the banner, the tear line, the
// PID kludge, the From name of its messages and the build all take it from here.
#pragma once

#define ZLX_VERSION_TEXT "1.10"

namespace zlx {

inline constexpr const char kVersion[] = ZLX_VERSION_TEXT;
inline constexpr const char kServerFromName[] = "Zanderlox V" ZLX_VERSION_TEXT;
inline constexpr const char kProductId[] = "ZLOX " ZLX_VERSION_TEXT;

}  // namespace zlx
