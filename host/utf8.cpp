#include "host/utf8.h"

namespace host {
namespace {

constexpr char32_t FirstSurrogate = 0xD800;
constexpr char32_t LastSurrogate = 0xDFFF;
constexpr char32_t LastCodePoint = 0x10FFFF;

constexpr int PayloadBits = 6;
constexpr uint8_t ContinuationTag = 0x80;
constexpr char32_t ContinuationPayload = 0x3F;
// A lead byte's tag for a character of `length` bytes: that many high bits set.
constexpr uint8_t LeadTag(int length) {
  return static_cast<uint8_t>(0xFF00 >> length);
}

}  // namespace

std::optional<Utf8Lead> Utf8LeadOf(uint8_t byte) {
  for (const Utf8Lead& lead : Utf8Leads)
    if (byte >= lead.first && byte <= lead.last) return lead;
  return std::nullopt;
}

int Utf8CharacterAt(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  uint8_t first = static_cast<uint8_t>(text[0]);
  std::optional<Utf8Lead> lead = Utf8LeadOf(first);
  if (!lead || text.size() < static_cast<size_t>(lead->length)) return 0;
  code = Utf8LeadPayload(first, *lead);
  for (size_t i = 1; i < static_cast<size_t>(lead->length); ++i) {
    uint8_t next = static_cast<uint8_t>(text[i]);
    if (!IsUtf8Continuation(next)) return 0;
    code = Utf8Continued(code, next);
  }
  bool surrogate = code >= FirstSurrogate && code <= LastSurrogate;
  return code < lead->lowest || surrogate || code > LastCodePoint ? 0 : lead->length;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < Utf8Leads[0].lowest) {
    out += static_cast<char>(code);
    return;
  }
  int length = 4;
  for (const Utf8Lead& lead : Utf8Leads) {
    if (code < lead.lowest) {
      length = lead.length - 1;
      break;
    }
  }
  int shift = (length - 1) * PayloadBits;
  out += static_cast<char>(LeadTag(length) | (code >> shift));
  for (shift -= PayloadBits; shift >= 0; shift -= PayloadBits)
    out += static_cast<char>(ContinuationTag | ((code >> shift) & ContinuationPayload));
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(AsciiLower(static_cast<char32_t>(c)));
  return lower;
}

}  // namespace host
