// Every device record and the CPUs': the first byte picks the record, the rest is loaded, the
// model is run a little through whatever it offers, and saved again.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <tuple>

#include "fuzz_support.h"
#include "platform/snapshot.h"
#include "snapshot_records.h"

namespace {

// Uses what a model offers after a load: an out-of-range index shows up here.
template <class T>
void exercise(T& d) {
  if constexpr (requires { d.tick(); })
    for (int i = 0; i < 64; ++i) d.tick();
  if constexpr (requires { d.read(0); })
    for (int r = 0; r < 16; ++r) d.read(r);
  if constexpr (requires(int16_t * out) { d.fill_buffer(out, 1); }) {
    std::array<int16_t, 512> buf{};
    d.fill_buffer(buf.data(), static_cast<int>(buf.size()));
  }
  if constexpr (requires { d.execute(); })
    for (int i = 0; i < 64; ++i) {
      d.execute();
      // A DMA block moves up to 64 K units a step: one step reaches every transfer path, and
      // 64 of them would hold one input for seconds under the sanitizers.
      if constexpr (requires { d.dma.active(); })
        if (d.dma.active()) break;
    }
}

template <class T>
void load_one(const uint8_t* data, std::size_t size) {
  T d;
  SnapshotReader in(data, size);
  try {
    d.load_state(in);
  } catch (const SnapshotError&) {
    return;
  }
  const std::size_t used = size - in.remaining();
  exercise(d);
  SnapshotWriter again;
  d.save_state(again);
  // A record is fixed in size: what was read is what is written.
  if (again.size() != used) std::abort();
}

template <std::size_t... I>
void dispatch(std::size_t which, const uint8_t* data, std::size_t size, std::index_sequence<I...>) {
  ((which == I ? load_one<std::tuple_element_t<I, fuzz::Records>>(data, size) : void()), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto in = fuzz::select(data, size);
  if (!in.data) return 0;
  constexpr std::size_t n = std::tuple_size_v<fuzz::Records>;
  dispatch(in.which % n, in.data, in.size, std::make_index_sequence<n>{});
  return 0;
}
