#include "stored_screen.h"

#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "host/frontends/shared/cp437.h"
#include "host/utf8.h"

namespace fuzz {
namespace {

namespace cp437 = host::frontends::shared::cp437;

constexpr size_t CellCount = screens::ImageColumns * screens::ImageRows;

// Each glyph's UTF-8 bytes, to the code page 437 code the headless screen printed it for.
const std::map<std::string, char>& CodesByUtf8() {
  static const std::map<std::string, char> codes = [] {
    std::map<std::string, char> made;
    for (int code = 1; code < 256; ++code) {
      std::string utf8;
      host::AppendUtf8(cp437::GlyphOf(static_cast<uint8_t>(code)), utf8);
      made.emplace(utf8, static_cast<char>(code));
    }
    return made;
  }();
  return codes;
}

constexpr size_t LongestUtf8 = 4;

std::string ReadCodes(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("no stored screen " + path);
  std::string codes;
  std::string line;
  for (int row = 0; row < screens::ImageRows; ++row) {
    if (!std::getline(file, line)) throw std::runtime_error(path + ": fewer than 25 rows");
    std::string row_codes;
    for (size_t at = 0; at < line.size();) {
      size_t length = 1;
      auto found = CodesByUtf8().end();
      for (; length <= LongestUtf8 && at + length <= line.size(); ++length) {
        found = CodesByUtf8().find(line.substr(at, length));
        if (found != CodesByUtf8().end()) break;
      }
      if (found == CodesByUtf8().end())
        throw std::runtime_error(path + ": a character outside code page 437");
      row_codes += found->second;
      at += length;
    }
    if (row_codes.size() > static_cast<size_t>(screens::ImageColumns))
      throw std::runtime_error(path + ": a row wider than the screen");
    row_codes.resize(screens::ImageColumns, static_cast<char>(screens::Blank));
    codes += row_codes;
  }
  return codes;
}

}  // namespace

const StoredScreen& StoredScreen::Named(std::string_view name) {
  // Workers of the fuzzer share the one copy.
  static std::mutex guard;
  static std::map<std::string, StoredScreen, std::less<>> loaded;
  std::lock_guard<std::mutex> lock(guard);
  auto found = loaded.find(name);
  if (found != loaded.end()) return found->second;
  StoredScreen screen;
  screen.codes_ = ReadCodes(std::string(QUORV_STORED_SCREENS_DIR "/") + std::string(name) + ".txt");
  return loaded.emplace(std::string(name), std::move(screen)).first->second;
}

std::string StoredScreen::Text(int column, int row, int length) const {
  return codes_.substr(static_cast<size_t>((row - 1) * screens::ImageColumns + (column - 1)),
                       static_cast<size_t>(length));
}

screens::Image StoredScreen::Over(const screens::Image& attributes) const {
  screens::Image image = attributes;
  for (size_t cell = 0; cell < CellCount; ++cell)
    image[cell * 2] = static_cast<uint8_t>(codes_[cell]);
  return image;
}

screens::Image StoredScreen::In(uint8_t attribute) const {
  screens::Image image{};
  for (size_t cell = 0; cell < CellCount; ++cell) {
    image[cell * 2] = static_cast<uint8_t>(codes_[cell]);
    image[cell * 2 + 1] = attribute;
  }
  return image;
}

}  // namespace fuzz
