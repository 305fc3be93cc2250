/*
 * Utterances are numbered from 1 and recorded in said_, and each waits in queue_ until finish_next
 * ends the oldest one or stop cancels them all. Each ending is reported to the listener, if one is
 * set.
 */
#include "core/fake_speech.h"

namespace kalamo {

Result<SpeechVoices> FakeSpeech::polish_voices() {
  if (!available_) return fail(kNoSpeechEngine);
  SpeechVoices out;
  for (const auto& v : voices_)
    if (is_polish(v.language)) out.voices.push_back(v);
  return out;
}

Result<std::int64_t> FakeSpeech::say(const std::string& text, const std::string& voice, double rate) {
  if (!available_) return fail(kNoSpeechEngine);
  const SpeechVoice* chosen = choose_voice(voices_, voice);
  if (!chosen) return fail(kNoPolishVoice);
  const std::int64_t n = next_++;
  said_.push_back({n, text, chosen->name, rate});
  queue_.push_back(n);
  return n;
}

Status FakeSpeech::stop() {
  // The queue is cleared after the move because a moved-from vector's contents are unspecified;
  // cancellations go out in the order queued.
  auto cancelled = std::move(queue_);
  queue_.clear();
  for (auto n : cancelled) emit(n, SpeechEventKind::Cancel);
  return ok();
}

void FakeSpeech::finish_next() {
  if (queue_.empty()) return;
  const auto n = queue_.front();
  queue_.erase(queue_.begin());
  emit(n, SpeechEventKind::End);
}

void FakeSpeech::emit(std::int64_t utterance, SpeechEventKind kind) {
  if (listener_) listener_(SpeechEvent{utterance, kind, {}});
}

}  // namespace kalamo
