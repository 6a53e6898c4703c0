// Choosing a capture device by the name a person typed: an exact name first, else a part of a
// name (any case) that only one device has. Also makes the names of a device list distinct, so
// that every device can be chosen. Pure: the lists come from the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::audio {

// The index in `names` of the device `wanted` chooses; nullopt with a one-line reason when
// no device or more than one fits.
std::optional<size_t> FindDevice(const std::vector<std::string>& names, std::string_view wanted,
                                 std::string& error);

// Equal names get " #2", " #3", ... in list order (two microphones of one make).
void MakeNamesDistinct(std::vector<std::string>& names);

}  // namespace platform::audio
