// The card's input from a live capture device (the system's default, or one by name):
// PipeWire first, then PulseAudio, JACK and ALSA; mono (every channel mixed, or the one chosen) at
// the device's own rate. The source owns its capture (live_capture.h) and that capture's time base
// for the real-time pacer (live_pacing.h); the jack the DSP sees is handed the capture as its
// context. Machine thread only. Every library call runs on a job with a deadline, so no server
// can hold the machine; the device is open only while the card converts, and a device that
// died is tried again in the background.
#pragma once

#include <string>
#include <vector>

#include "board/clock.h"
#include "host/audio/input_source.h"
#include "host/audio/live/live_capture.h"
#include "host/audio/live/live_pacing.h"
#include "host/pacing/time_base.h"

namespace host::audio::live {

struct InputDevice {
  std::string name;
  bool is_default = false;
  std::vector<std::string> channels;  // NAME@1, NAME@2, ... hear one of them alone
};
// The capture devices the PipeWire, PulseAudio, JACK and ALSA APIs offer, probing silenced, within
// about a second. `error` names each API that offered nothing, and why (one that did not answer
// among them); with no device at all, it says so first.
std::vector<InputDevice> ListInputs(std::string& error);

// Whether `wanted` (as device:NAME gives it) is refused for sure: every API answered within
// about a second and some offered devices, and either none of their names fits, or NAME before
// its last '@' fits one device and what follows is no channel of it. Then `error` says so in
// one line. False when the name fits, fits several, or when no device at all or a server that
// did not answer leaves it open: a device may come later, and each session looks again.
bool DeviceRefused(const std::string& wanted, std::string& error);

// The live device as the card's source: a capture of its own (its streams and jobs let go
// when the source closes or goes), with its problem, its status and its audio time base.
// Configures the capture for `device_name` (empty: the system's default) when made; opens
// nothing until the card's first reset.
//
// What the card's jack does, through the capture:
// - its reset line falling (Prepare): a stream that is closed or has died starts opening on a
//   job, and the call returns at once; until it is done, or 0.4 s has passed, the audio
//   time base holds the real-time machine;
// - a finished reset (Restart): takes up the stream the reset's opening found, opening one
//   when none was asked for, waiting what is left of 0.4 s at most (nothing, on a machine its
//   pacer held); false when it could not be opened in that time;
// - a conversion (SampleAt): 128 before the first frame, and at once when the stream dies; on
//   a dead or closed device, a new stream is opened in the background about once a second;
// - after each conversion (BrokeAt): whether the capture it belongs to lost audio (a stall,
//   frames the server made up or left out, the stream dead or replaced), so that the DSP
//   stops answering and the program takes the pass again.
// - 3 s with neither (the splash, a menu): the device is let go, and nothing is opened again
//   until the next reset.
class LiveInput final : public InputSource {
 public:
  explicit LiveInput(const std::string& device_name);

  board::CardInput Jack() override;
  // Why the device could not be opened or why the stream died; empty when nothing went wrong.
  std::string Problem() override;
  // The audio, not the wall clock, paces the real-time machine while a live stream runs.
  pacing::TimeBase* Pacing() override;
  // The device that delivers as it hears it now ("pulse: Monitor of Null Output", the new
  // source after the default changed), or why there is none ("no capture device could be
  // opened (pulse: the server did not answer within 1 s; ...)"); empty while nothing was
  // asked for, or the device was let go at a menu. Outside text in it is as the server gave
  // it, not escaped.
  StatusFunction Status() override;
  // The newest frames' peak distance from the silent level while a stream delivers; empty
  // while none does (nothing asked for, the device let go, dead or quiet).
  LevelFunction Level() override;
  // Stops and closes the stream, waiting a quarter of a second at most, and not again once a
  // server held a close that long; safe with nothing open.
  void Close() override;

  // The capture behind the jack, for what drives it as the card does (a test).
  LiveCapture& Capture() { return capture_; }

 private:
  LiveCapture capture_;
  AudioTimeBase audio_{capture_};
};

}  // namespace host::audio::live
