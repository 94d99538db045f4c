// The local copy of caller output, rendered for a Linux terminal: AVATAR
// codes become their ANSI equivalents, a screen clear also homes the cursor
// (BBS terminals do, Linux terminals do not; a home the output itself sends
// right after the clear is then not repeated), and CP437 text becomes UTF-8
// when the terminal shows UTF-8. Codes split between writes are kept until
// they are complete.
#pragma once

#include <string>
#include <string_view>

namespace tv {

class LocalRenderer {
 public:
  explicit LocalRenderer(bool utf8) : utf8_(utf8) {}
  void SetUtf8(bool utf8) { utf8_ = utf8; }

  // Terminal bytes for the next piece of caller output.
  std::string Render(std::string_view bytes);

  // The ANSI colour sequence for a PC text attribute (background, bright,
  // foreground, blink bits).
  static std::string AttributeSgr(unsigned char attribute);

  // True once after output that cleared the whole screen.
  bool TakeCleared() {
    const bool c = cleared_;
    cleared_ = false;
    return c;
  }

 private:
  enum class State { kGround, kEsc, kCsi, kAvatar, kAvatarArgs, kRepeatChar, kRepeatCount };

  void Ground(unsigned char byte, std::string& out);
  void Text(unsigned char byte, std::string& out);
  void AvatarCommand(unsigned char command, std::string& out);
  void AvatarDone(std::string& out);

  bool utf8_;
  State state_ = State::kGround;
  std::string csi_;            // parameter bytes of an ANSI sequence
  unsigned char command_ = 0;  // AVATAR command awaiting its arguments
  std::string args_;
  size_t args_needed_ = 0;
  unsigned char repeat_char_ = 0;
  bool cleared_ = false;
  // The screen was just cleared and the cursor homed: a home that follows
  // (colour changes aside) is already done.
  bool homed_ = false;
};

}  // namespace tv
