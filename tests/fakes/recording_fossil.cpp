/*
 * Int14 logs each call first, then answers by the function number in the high byte of ax;
 * transmitted bytes come from the low byte.
 */
#include "fakes/recording_fossil.h"

#include <algorithm>

namespace tv {

uint16_t RecordingFossil::Int14(uint16_t ax, int16_t dx) {
  calls.push_back({ax, dx});
  switch (ax >> 8) {
    case fossil::kInitialise:
      return init_answer;
    case fossil::kStatus: {
      // Needs at least one status. With two, the index runs 0, 1, 1: the counter stops at the size
      // and the minimum holds it on the last.
      const uint16_t s = statuses[std::min(next_status_, statuses.size() - 1)];
      if (next_status_ < statuses.size()) ++next_status_;
      return s;
    }
    case fossil::kTransmit:
      sent += static_cast<char>(ax & 0xFF);
      return fossil::kCarrier | fossil::kRoom;
    case fossil::kReceive: {
      if (incoming.empty()) return 0x8000;  // timed out: nothing there
      const auto c = static_cast<unsigned char>(incoming.front());
      incoming.erase(0, 1);
      return c;
    }
    default:
      return 0;
  }
}

std::vector<RecordingFossil::Call> RecordingFossil::CallsOf(uint8_t function) const {
  std::vector<Call> out;
  for (const Call& c : calls)
    if ((c.ax >> 8) == function) out.push_back(c);
  return out;
}

}  // namespace tv
