// A FOSSIL driver that records the game's calls: linked into tests only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fossil.h"

namespace tv {

// Records every call and answers from a script, for tests: status words
// are taken from `statuses` in turn (the last one repeats), received bytes
// from `incoming`.
class RecordingFossil : public Fossil {
 public:
  struct Call {
    uint16_t ax;
    int16_t dx;
  };
  std::vector<Call> calls;
  std::vector<uint16_t> statuses{fossil::kCarrier | fossil::kRoom | fossil::kEmpty};
  uint16_t init_answer = fossil::kSignature;
  std::string incoming;
  std::string sent;
  int flushes = 0;
  // The last SetUtf8Output call: -1 none, 0 ANSI, 1 AVATAR.
  int utf8_avatar = -1;

  uint16_t Int14(uint16_t ax, int16_t dx) override;
  void Flush() override { ++flushes; }
  void SetUtf8Output(bool avatar) override { utf8_avatar = avatar ? 1 : 0; }
  // The calls of one function, in order.
  std::vector<Call> CallsOf(uint8_t function) const;

 private:
  size_t next_status_ = 0;
};

}  // namespace tv
