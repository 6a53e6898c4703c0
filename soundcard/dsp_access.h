// The program's routines for the Sound Blaster DSP at BasePort: reset and detection, the two
// status waits, one direct-mode sample, the speaker, and a port number as three hex digits.
// Every routine reads BasePort afresh; the card's answer goes to CardMissing, samples to
// LastSample (state/program_state.h). No DMA, no card interrupt, no mixer.
#pragma once

#include <cstdint>
#include <string>

namespace soundcard {

// Distances of the DSP's ports from BasePort.
constexpr uint16_t ResetPort = 0x06;
constexpr uint16_t ReadDataPort = 0x0A;
constexpr uint16_t WritePort = 0x0C;  // command when written, write status when read
constexpr uint16_t ReadStatusPort = 0x0E;

constexpr uint8_t StatusBit = 0x80;
constexpr uint8_t ResetAnswer = 0xAA;
constexpr uint8_t DirectInputCommand = 0x20;
constexpr uint8_t SpeakerOnCommand = 0xD1;  // SetSpeaker sends this plus its step
constexpr uint8_t SpeakerOff = 2;           // the step that turns the speaker off (0D3h)

constexpr uint32_t ResetPulsePasses = 1000;  // empty loop passes between the two reset writes
constexpr int ResetAnswerReads = 100;        // reads of the data port before giving up

// A DSP answers within microseconds; a status wait that has read its port this often (some
// 3.4 ms of bus cycles) has a card that stopped answering, and gives up.
constexpr int StatusWaitReads = 4096;

inline constexpr char HexDigits[] = "0123456789ABCDEF";

void ResetCard();
void WaitWriteReady();
void WaitReadReady();
// A sample taken while the card has stopped answering is silence (128), so that neither the
// wait for a pluck nor a capture can be started or held up by a dead card.
void ReadSample();
void SetSpeaker(uint8_t Step);

// Bits 11..0 of Port as exactly three upper-case hexadecimal digits, no suffix.
std::string HexPort(uint16_t Port);

// True once a status wait has given up since the last ResetCard; each later wait then reads
// its port once only, so a capture still ends in its own time.
bool CardStalled();

}  // namespace soundcard
