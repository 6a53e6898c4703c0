#include "host/frontends/headless/screen_listing.h"

#include <cinttypes>
#include <cstdio>

#include "board/video.h"
#include "host/frontends/shared/cp437.h"
#include "host/frontends/shared/screen_text.h"
#include "host/utf8.h"

namespace host::frontends::headless {
namespace {

constexpr uint64_t MsPerSecond = 1000;
constexpr size_t HeaderBytes = 48;
constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr int NibbleBits = 4;
constexpr uint8_t NibbleMask = 0x0F;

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

std::string CellListing(const uint8_t* video) {
  std::string listing;
  for (int row = 0; row < board::ScreenRows; ++row) {
    const uint8_t* cells = video + row * board::ScreenColumns * board::BytesPerCell;
    for (int column = 0; column < board::ScreenColumns; ++column)
      AppendUtf8(shared::cp437::GlyphOf(cells[column * board::BytesPerCell]), listing);
    listing += ' ';
    for (int column = 0; column < board::ScreenColumns; ++column) {
      uint8_t attribute = cells[column * board::BytesPerCell + 1];
      listing += HexDigits[attribute >> NibbleBits];
      listing += HexDigits[attribute & NibbleMask];
    }
    listing += '\n';
  }
  return listing;
}

}  // namespace host::frontends::headless
