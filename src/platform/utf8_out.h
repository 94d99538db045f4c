// The caller's output as UTF-8 (--utf8), for hosts that pass the door's
// bytes unchanged to a terminal that shows UTF-8: every CP437 byte above
// 0x7F becomes its Unicode character. ANSI codes are plain ASCII and pass
// as they are; in an AVATAR stream the argument bytes of its codes (the
// colour of ^V^A, the row and column of ^V^H, the count of ^Y) keep their
// values.
#pragma once

#include <string>
#include <string_view>

namespace tv {

class Utf8Output {
 public:
  explicit Utf8Output(bool avatar = false) : avatar_(avatar) {}

  // The caller's terminal language from here on (true: AVATAR).
  void SetAvatar(bool avatar);
  // Appends the UTF-8 form of the next piece of output to `out`. A code
  // split between two pieces is completed by the second.
  void Convert(std::string_view bytes, std::string& out);

 private:
  enum class State { kText, kCommand, kArguments, kRepeatChar, kRepeatCount };

  bool avatar_;
  State state_ = State::kText;
  int arguments_left_ = 0;
  unsigned char repeat_char_ = 0;
};

}  // namespace tv
