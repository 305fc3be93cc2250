#include "platform/speech_dispatcher.h"

#include <glib.h>
#include <libspeechd.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kalamo {
namespace {

// libspeechd's callbacks carry no user data: they reach the one engine of
// the process through this slot. Notifications come on libspeechd's own
// thread and wait here until the main loop takes them.
struct Mailbox {
  std::mutex lock;
  std::deque<SpeechEvent> events;
  SpeechListener listener;
  bool idle_pending = false;
};

Mailbox& mailbox() {
  static Mailbox box;
  return box;
}

gboolean deliver(gpointer) {
  std::deque<SpeechEvent> events;
  SpeechListener listener;
  {
    std::lock_guard guard(mailbox().lock);
    events.swap(mailbox().events);
    listener = mailbox().listener;
    mailbox().idle_pending = false;
  }
  if (listener)
    for (const auto& e : events) listener(e);
  return G_SOURCE_REMOVE;
}

void post(size_t msg_id, SpeechEventKind kind) {
  std::lock_guard guard(mailbox().lock);
  mailbox().events.push_back(SpeechEvent{static_cast<std::int64_t>(msg_id), kind, {}});
  if (!mailbox().idle_pending) {
    mailbox().idle_pending = true;
    g_idle_add(deliver, nullptr);
  }
}

void on_end(size_t msg_id, size_t, SPDNotificationType) { post(msg_id, SpeechEventKind::End); }
void on_cancel(size_t msg_id, size_t, SPDNotificationType) { post(msg_id, SpeechEventKind::Cancel); }

struct VoicesFree {
  void operator()(SPDVoice** v) const { free_spd_voices(v); }
};
struct ModulesFree {
  void operator()(char** m) const { free_spd_modules(m); }
};

}  // namespace

// The connection is opened on a thread of its own: the first one starts the
// daemon and its output modules, which can take seconds, and the window must
// not wait for that.
struct SpeechDispatcher::Impl {
  enum class State { Idle, Starting, Ready, Failed };

  std::weak_ptr<Impl> self;
  std::mutex lock;  // guards everything below
  State state = State::Idle;
  SPDConnection* connection = nullptr;
  std::vector<SpeechVoice> voices;  // of the output module selected
  std::thread starter;
  bool closing = false;  // the program is ending: a late connection is closed at once

  ~Impl() {
    if (starter.joinable()) starter.join();
    std::lock_guard guard(lock);
    disconnect();
  }

  // Under the lock.
  void disconnect() {
    if (connection) {
      spd_cancel(connection);
      spd_close(connection);
      connection = nullptr;
    }
    voices.clear();
  }

  // Under the lock; answers the voices at once or starts the daemon.
  Result<SpeechVoices> current() {
    switch (state) {
      case State::Ready:
        return SpeechVoices{false, voices};
      case State::Starting:
        return SpeechVoices{true, {}};
      case State::Failed:
        state = State::Idle;  // the next question tries again
        return fail(kNoSpeechEngine);
      case State::Idle:
        break;
    }
    if (starter.joinable()) starter.join();
    state = State::Starting;
    // The thread keeps the state alive: a program that ends meanwhile does not wait for it.
    starter = std::thread([self = self.lock()] { self->start(); });
    return SpeechVoices{true, {}};
  }

  void start() {
    char* error = nullptr;
    const std::string name = "czytanie-" + std::to_string(getpid());
    SPDConnection* c = spd_open2("kalamo", name.c_str(), nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (error) free(error);
    std::vector<SpeechVoice> found;
    bool answered = false;
    if (c) {
      c->callback_end = on_end;
      c->callback_cancel = on_cancel;
      spd_set_notification_on(c, SPD_END);
      spd_set_notification_on(c, SPD_CANCEL);
      answered = find_polish_voices(c, found);
      if (!answered) spd_close(c);
    }
    {
      std::lock_guard guard(lock);
      if (closing) {
        if (answered) spd_close(c);
        return;
      }
      if (answered) {
        connection = c;
        voices = std::move(found);
        state = State::Ready;
      } else {
        state = State::Failed;
      }
    }
    post(0, SpeechEventKind::Voices);
  }

  // The Polish voices of one module; false when the daemon does not answer.
  static bool module_voices(SPDConnection* c, std::vector<SpeechVoice>& out) {
    std::unique_ptr<SPDVoice*, VoicesFree> list(spd_list_synthesis_voices(c));
    if (!list) return false;
    out.clear();
    for (SPDVoice** v = list.get(); *v; ++v)
      if ((*v)->name && (*v)->language && is_polish((*v)->language)) out.push_back({(*v)->name, (*v)->language});
    return true;
  }

  // The voices of the default output module when it speaks Polish, else of
  // the first module that does, which stays selected for speaking.
  static bool find_polish_voices(SPDConnection* c, std::vector<SpeechVoice>& out) {
    if (!module_voices(c, out)) return false;
    if (!out.empty()) return true;
    std::unique_ptr<char*, ModulesFree> modules(spd_list_modules(c));
    if (!modules) return false;
    for (char** m = modules.get(); *m; ++m) {
      if (std::string(*m) == "dummy" || spd_set_output_module(c, *m) != 0) continue;
      if (!module_voices(c, out)) return false;
      if (!out.empty()) return true;
    }
    return true;
  }

  Result<std::int64_t> say(const std::string& text, const std::string& wanted, double rate) {
    std::lock_guard guard(lock);
    // The page asks for the voices first, which starts the daemon.
    if (state == State::Starting) return fail("Syntezator mowy jeszcze się uruchamia. Spróbuj za chwilę.");
    if (state != State::Ready) return fail(kNoSpeechEngine);
    const SpeechVoice* chosen = choose_voice(voices, wanted);
    if (!chosen) return fail(kNoPolishVoice);
    spd_set_language(connection, "pl");
    spd_set_synthesis_voice(connection, chosen->name.c_str());
    spd_set_voice_rate(connection, engine_rate(rate));
    const int id = spd_say(connection, SPD_TEXT, text.c_str());
    if (id > 0) return static_cast<std::int64_t>(id);
    // The daemon went away: the next question for the voices starts it again.
    disconnect();
    state = State::Idle;
    return fail("Syntezator mowy przestał odpowiadać.");
  }

  void stop() {
    std::lock_guard guard(lock);
    if (state == State::Ready && spd_cancel(connection) != 0) {
      disconnect();
      state = State::Idle;
    }
  }
};

SpeechDispatcher::SpeechDispatcher() : impl_(std::make_shared<Impl>()) { impl_->self = impl_; }

SpeechDispatcher::~SpeechDispatcher() {
  {
    std::lock_guard guard(mailbox().lock);
    mailbox().listener = nullptr;
  }
  {
    std::lock_guard guard(impl_->lock);
    impl_->closing = true;
    // A daemon still starting is not waited for; its connection is closed when it comes.
    if (impl_->state == Impl::State::Starting && impl_->starter.joinable()) impl_->starter.detach();
  }
  impl_.reset();
}

Result<SpeechVoices> SpeechDispatcher::polish_voices() {
  std::lock_guard guard(impl_->lock);
  return impl_->current();
}

Result<std::int64_t> SpeechDispatcher::say(const std::string& text, const std::string& voice, double rate) {
  return impl_->say(text, voice, rate);
}

Status SpeechDispatcher::stop() {
  // Nothing was ever said without a connection.
  impl_->stop();
  return ok();
}

void SpeechDispatcher::set_listener(SpeechListener listener) {
  std::lock_guard guard(mailbox().lock);
  mailbox().listener = std::move(listener);
}

}  // namespace kalamo
