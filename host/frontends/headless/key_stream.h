// The keys of a headless run read from a descriptor (standard input that is not a terminal),
// as the bytes come: the first byte that is no key is refused as soon as it is read, and an
// input that never ends (/dev/zero, `yes`) is refused at a bound, never held in memory whole.
// Knows the key script's syntax only through ParseKeyScript, whose reasons it gives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/frontends/headless/key_script.h"

namespace host::frontends::headless {

// Far more keys than any run types; the memory a script may take.
constexpr size_t MaxKeyStreamBytes = size_t{1} << 20;

// Reads `fd` to its end and parses what it holds; false with a one-line reason (as
// ParseKeyScript gives it) at the first byte that is no key, read no further than the read
// that brought it, or once more than `max_bytes` have come, or when the read fails.
bool ReadKeyStream(int fd, std::vector<ScriptedKey>& keys, std::string& error,
                   size_t max_bytes = MaxKeyStreamBytes);

}  // namespace host::frontends::headless
