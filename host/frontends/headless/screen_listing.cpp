#include "host/frontends/headless/screen_listing.h"

#include <cinttypes>
#include <cstdio>

#include "board/video.h"
#include "host/frontends/shared/screen_text.h"

namespace host::frontends::headless {
namespace {

constexpr uint64_t MsPerSecond = 1000;
constexpr size_t HeaderBytes = 48;

}  // namespace

std::string ListingHeader(board::Ticks at) {
  // Whole milliseconds in integers: the same digits on every machine.
  uint64_t ms = board::MsFromTicks(at);
  char header[HeaderBytes];
  std::snprintf(header, sizeof header, "--- %" PRIu64 ".%03" PRIu64 " s", ms / MsPerSecond,
                ms % MsPerSecond);
  return header;
}

std::string ScreenListing(const uint8_t* video) {
  std::string listing;
  for (int row = 0; row < board::ScreenRows; ++row) {
    listing += shared::ScreenRowText(video, row);
    listing += '\n';
  }
  return listing;
}

}  // namespace host::frontends::headless
