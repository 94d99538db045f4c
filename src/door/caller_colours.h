// The colours the caller's terminal is set to now, followed through the
// bytes sent, so a line drawn out of turn (the idle warning, the busy line)
// can set its own colours and give the caller's back afterwards.
#pragma once

#include <string>
#include <string_view>

namespace tv {

class Terminal;

class CallerColours {
 public:
  // Follows the colour codes in bytes sent to the caller (ANSI SGR, AVATAR
  // ^V^A and ^V^B; AVATAR's other codes and repeats are stepped over).
  void Take(std::string_view bytes);
  // The code that sets these colours again on terminal `t`.
  std::string Code(const Terminal& t) const;

 private:
  void Sgr(std::string_view params);

  // ANSI: PC colour numbers.
  int bold_ = 0, fg_ = 7, bg_ = 0;
  bool blink_ = false;
  // AVATAR: the attribute byte (16 x background + foreground).
  int attr_ = 0x07;
  bool avatar_blink_ = false;
};

}  // namespace tv
