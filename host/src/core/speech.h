// Reading aloud as the speak command sees it: Polish voices, utterances queued
// one after another, and their ends reported later as events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace kalamo {

struct SpeechVoice {
  std::string name;
  std::string language;
};

// Voices: the engine has finished starting (or failed to): ask again.
enum class SpeechEventKind { End, Cancel, Error, Voices };

// `pending`: the engine is still starting; a Voices event follows.
struct SpeechVoices {
  bool pending = false;
  std::vector<SpeechVoice> voices;
};

struct SpeechEvent {
  std::int64_t utterance = 0;  // 0 for Voices
  SpeechEventKind kind = SpeechEventKind::End;
  std::string message;  // only for errors
};

// Called on the thread that runs the host's commands (the window's event loop).
using SpeechListener = std::function<void(const SpeechEvent&)>;

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;
  // The voices whose language tag begins with "pl"; fails when there is no
  // engine. Never waits for an engine to start.
  virtual Result<SpeechVoices> polish_voices() = 0;
  // Queues the text in Polish and answers at once with the utterance number.
  // `voice` empty: the first Polish voice; `rate`: 1 is normal speed.
  virtual Result<std::int64_t> say(const std::string& text, const std::string& voice, double rate) = 0;
  // Cancels what is being spoken and everything queued.
  virtual Status stop() = 0;
  virtual void set_listener(SpeechListener listener) = 0;
};

inline constexpr const char* kNoSpeechEngine =
    "Brak syntezatora mowy. Zainstaluj pakiety speech-dispatcher i speech-dispatcher-espeak-ng.";

// True for a language tag of Polish ("pl", "pl-PL", "PL_pl"…).
inline bool is_polish(const std::string& language) {
  return language.size() >= 2 && (language[0] == 'p' || language[0] == 'P') &&
         (language[1] == 'l' || language[1] == 'L');
}

// Speech rate on the engine's scale of −100…100 for a rate where 1 is normal:
// 0.8 → −20, 1.25 → +25.
inline int engine_rate(double rate) {
  const double scaled = (rate - 1.0) * 100.0;
  if (!(scaled > -100.0)) return -100;  // also NaN
  if (scaled > 100.0) return 100;
  return static_cast<int>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

// The voice to speak with: the Polish voice named `wanted`, else the first
// Polish voice; nullptr when there is none.
inline const SpeechVoice* choose_voice(const std::vector<SpeechVoice>& voices, const std::string& wanted) {
  const SpeechVoice* first = nullptr;
  for (const auto& v : voices) {
    if (!is_polish(v.language)) continue;
    if (v.name == wanted) return &v;
    if (!first) first = &v;
  }
  return first;
}

inline constexpr const char* kNoPolishVoice =
    "Brak polskiego głosu. Zainstaluj pakiet speech-dispatcher-espeak-ng.";

}  // namespace kalamo
