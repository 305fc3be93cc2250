// A speech engine that only remembers what it was asked to say: for the
// command harness, which has no page to send events to, and for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/speech.h"

namespace kalamo {

class FakeSpeech final : public SpeechEngine {
 public:
  struct Said {
    std::int64_t utterance;
    std::string text;
    std::string voice;  // the voice chosen, never empty
    double rate;
  };

  // `available` false: behaves as a system without a speech engine.
  explicit FakeSpeech(std::vector<SpeechVoice> voices = {}, bool available = true)
      : voices_(std::move(voices)), available_(available) {}

  Result<SpeechVoices> polish_voices() override;
  Result<std::int64_t> say(const std::string& text, const std::string& voice, double rate) override;
  Status stop() override;
  void set_listener(SpeechListener listener) override { listener_ = std::move(listener); }

  // Ends the oldest utterance still queued, as the engine would after speaking it.
  void finish_next();
  const std::vector<Said>& said() const { return said_; }
  std::size_t queued() const { return queue_.size(); }

 private:
  void emit(std::int64_t utterance, SpeechEventKind kind);

  std::vector<SpeechVoice> voices_;
  bool available_;
  SpeechListener listener_;
  std::vector<Said> said_;
  std::vector<std::int64_t> queue_;
  std::int64_t next_ = 1;
};

}  // namespace kalamo
