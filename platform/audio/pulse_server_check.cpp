#include "platform/audio/pulse_server_check.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

#include <chrono>

namespace platform::audio {
namespace {

// A local server answers in milliseconds; one that takes longer will not serve a capture.
constexpr std::chrono::milliseconds AnswerLimit{1000};
constexpr const char* ClientName = "Quorvantelbrix";

std::string Refused(int code) {
  if (code == PA_ERR_CONNECTIONREFUSED || code == PA_ERR_INVALIDSERVER) return "no server running";
  return std::string("the server refused a client: ") + pa_strerror(code);
}

}  // namespace

bool PulseServerAnswers(std::string& error) {
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) {
    error = "cannot make a PulseAudio main loop";
    return false;
  }
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), ClientName);
  bool answers = false;
  if (context == nullptr) {
    error = "cannot make a PulseAudio context";
  } else if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error = Refused(pa_context_errno(context));
  } else {
    auto limit = std::chrono::steady_clock::now() + AnswerLimit;
    for (;;) {
      pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) {
        answers = true;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state)) {
        error = Refused(pa_context_errno(context));
        break;
      }
      auto left = limit - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) {
        error = "the server did not answer within 1 s";
        break;
      }
      auto left_us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
      if (pa_mainloop_prepare(loop, static_cast<int>(left_us)) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0) {
        error = "the PulseAudio main loop failed";
        break;
      }
    }
    pa_context_disconnect(context);
  }
  if (context != nullptr) pa_context_unref(context);
  pa_mainloop_free(loop);
  return answers;
}

}  // namespace platform::audio
