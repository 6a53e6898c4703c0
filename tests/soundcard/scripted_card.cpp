#include "scripted_card.h"

#include <cstdio>

#include "board/cpu.h"
#include "board/port_bus.h"

namespace scripted_card {
namespace {

constexpr uint16_t PortCount = 16;

std::vector<Access> Accesses;
std::map<uint16_t, std::vector<uint8_t>> Scripts;
std::map<uint16_t, size_t> ReadsDone;

uint8_t Read(void*, uint16_t offset) {
  uint8_t value = board::FloatingBus;
  auto script = Scripts.find(offset);
  if (script != Scripts.end() && !script->second.empty()) {
    size_t n = ReadsDone[offset]++;
    value = script->second[std::min(n, script->second.size() - 1)];
  }
  Accesses.push_back({false, offset, value, board::Now(), board::InterruptsEnabled()});
  return value;
}

void Write(void*, uint16_t offset, uint8_t value) {
  Accesses.push_back({true, offset, value, board::Now(), board::InterruptsEnabled()});
}

}  // namespace

void Install(uint16_t base) {
  Accesses.clear();
  Scripts.clear();
  ReadsDone.clear();
  board::ClaimPorts(base, PortCount, Read, Write);
}

void Script(uint16_t offset, std::vector<uint8_t> bytes) {
  Scripts[offset] = std::move(bytes);
  ReadsDone[offset] = 0;
}

const std::vector<Access>& Log() {
  return Accesses;
}

void ClearLog() {
  Accesses.clear();
}

std::string Describe(const std::vector<Access>& log) {
  std::string text;
  for (const Access& a : log) {
    char item[16];
    std::snprintf(item, sizeof item, "%s%c%X=%02X", text.empty() ? "" : " ", a.write ? 'W' : 'R',
                  a.offset, a.value);
    text += item;
  }
  return text;
}

size_t CountReads(uint16_t offset) {
  size_t n = 0;
  for (const Access& a : Accesses) n += !a.write && a.offset == offset;
  return n;
}

}  // namespace scripted_card
