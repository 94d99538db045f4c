#include "platform/utf8_out.h"

#include "base/cp437.h"

namespace tv {

namespace {
constexpr unsigned char kAvatarLead = 0x16;  // ^V
constexpr unsigned char kRepeat = 0x19;      // ^Y ch n: ch, n times

// Argument bytes of the AVATAR level-0 codes after ^V (the rest have none).
int AvatarArguments(unsigned char command) {
  switch (command) {
    case 0x01:
      return 1;  // colour attribute
    case 0x08:
      return 2;  // row, column
    default:
      return 0;
  }
}
}  // namespace

void Utf8Output::SetAvatar(bool avatar) {
  if (avatar == avatar_) return;
  avatar_ = avatar;
  state_ = State::kText;
}

void Utf8Output::Convert(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kText:
        if (avatar_ && byte == kAvatarLead) {
          state_ = State::kCommand;
          out += ch;
        } else if (avatar_ && byte == kRepeat) {
          state_ = State::kRepeatChar;  // sent with its character
        } else {
          out.append(Cp437ToUtf8(byte));
        }
        break;
      case State::kCommand:
        out += ch;
        arguments_left_ = AvatarArguments(byte);
        state_ = arguments_left_ > 0 ? State::kArguments : State::kText;
        break;
      case State::kArguments:
        out += ch;
        if (--arguments_left_ == 0) state_ = State::kText;
        break;
      case State::kRepeatChar:
        repeat_char_ = byte;
        if (byte < 0x80) {
          out += static_cast<char>(kRepeat);
          out += ch;
        }
        state_ = State::kRepeatCount;
        break;
      case State::kRepeatCount:
        if (repeat_char_ < 0x80) {
          out += ch;
        } else {
          // A byte-wise AVATAR terminal would take a multi-byte character's
          // first byte as the character and the next as the count: the
          // repeat is sent as the characters it stands for.
          for (int i = 0; i < byte; ++i) out.append(Cp437ToUtf8(repeat_char_));
        }
        state_ = State::kText;
        break;
    }
  }
}

}  // namespace tv
