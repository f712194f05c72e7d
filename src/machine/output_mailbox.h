// What a board hands to the main window besides its displays: the cash pulses of its meters,
// triacs and SEC counter, the SEC counters' texts and values, its status bits and its sample
// starts. The board publishes them
// without waiting for the main thread; the main thread takes them at its next frame. Pulses
// are counted, so that every pulse met between two frames is accounted once; the status and
// each SEC counter are the newest; sample requests are kept in order. Published on the main thread
// (an inline executor, a parked board) they take effect at once, after what still waits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "devices/sec_meter.h"

struct BoardHost;
class UiExecutor;
class meters;
class triacs;

class OutputMailbox final : public SecCounterOutlet {
 public:
  static constexpr int kMeters = 8, kTriacs = 8, kSecCounters = 10;
  // Sample requests waiting at most; a board that runs past them waits for a frame.
  static constexpr int kSampleRequests = 256;

  explicit OutputMailbox(const BoardHost& host);
  ~OutputMailbox();
  OutputMailbox(const OutputMailbox&) = delete;
  OutputMailbox& operator=(const OutputMailbox&) = delete;

  // Board thread: one pulse of each meter set in the meter byte (the end of a pulse).
  void publish_meters(const meters& store);
  // The triacs of 0-7 that the last write switched on.
  void publish_triacs(const triacs& store);
  // The SEC's counted increment; clears its change flag as the accounting does.
  void publish_sec(sec_meter& sec);
  // A SEC counter's new text (stored on the main thread) or value, for the SEC window.
  void counter_text(SecCounters& counters, int index, const std::array<char, 8>& text) override;
  void counter_value(SecCounters& counters, int index) override;
  void publish_status(int bits);
  // A sample start through the main window (its end is notified), or a play on a channel
  // with no notice. Slot 0 stops both channels.
  void start_sample(int slot, int channel);
  void play_on_channel(int slot, int channel);
  // The board's view of a slot: playing when a waiting request starts it, not when a waiting
  // request stops or replaces it, otherwise as the sound engine has it.
  bool sample_playing(int slot);

  // Drops what waits (a loaded state is being shown directly), except the SEC counters,
  // which belong to the machine's settings rather than to the board's state.
  void discard();
  // Main thread: accounts, shows and starts what was published since the last frame.
  void show();

 private:
  struct State;
  bool on_main_thread() const;
  void request_sample(bool notified, int slot, int channel);
  template <class Store, class Account, class Count>
  void publish_pulses(Store& store, Account account, Count count);
  const BoardHost& host_;
  std::unique_ptr<State> state_;
  UiExecutor* pulled_by_ = nullptr;
  int pull_ = 0;
};
