// Polish speech through the user's speech-dispatcher (libspeechd), which the
// first connection starts when it is not running.
#pragma once

#include <memory>

#include "core/speech.h"

namespace kalamo {

class SpeechDispatcher final : public SpeechEngine {
 public:
  SpeechDispatcher();
  // Cancels this program's speech and closes the connection.
  ~SpeechDispatcher() override;
  SpeechDispatcher(const SpeechDispatcher&) = delete;
  SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;

  Result<SpeechVoices> polish_voices() override;
  Result<std::int64_t> say(const std::string& text, const std::string& voice, double rate) override;
  Status stop() override;
  // Events are handed over through the default GLib main context, so the
  // listener runs on the thread that runs that context's loop.
  void set_listener(SpeechListener listener) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kalamo
