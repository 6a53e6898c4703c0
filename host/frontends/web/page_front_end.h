// The front end of the tuner in a browser tab, on the worker that runs the machine: the video
// memory and the cursor posted to the page when they change (at most once a frame), the
// screen read as lines posted for the page's live region by the rule --lines writes by, the
// page's keys read as a terminal's, and the machine paced by the browser's clock, or by the
// page's audio while the card hears it, through the same pacer a terminal uses. Every wait
// gives the worker's event loop its turn, so the page's messages come in. Worker thread.
#pragma once

#include <functional>
#include <string>

#include "host/frontends/shared/screen_lines.h"
#include "host/pacing/time_base.h"

namespace host::frontends::web {

struct Settings {
  shared::screen_lines::ReaderCues cues;
  // What the card hears, for the status line under the screen; may be empty.
  std::function<std::string()> host_status;
  // Why the card heard nothing, said when the tuner ends; may be empty.
  std::function<std::string()> problem;
};

// Installs the front end on the powered-on machine; `audio` (may be null) paces it instead of
// the browser's clock whenever it says so.
void Start(const Settings& settings, pacing::TimeBase* audio);

}  // namespace host::frontends::web
