/*
 * Turns caller output into terminal bytes with a state machine that takes one byte at a time.
 * Render dispatches on the state: Ground starts escape, AVATAR and repeat codes, and the other
 * states collect bytes until the code is whole. The state lives in the object, so a code cut
 * between two Render calls resumes in the next. homed_ records that the cursor still stands at the
 * top left after a clear.
 */
#include "platform/local_render.h"

#include "base/cp437.h"
#include "base/pc_colors.h"

namespace tv {

namespace {
constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kAvatarLead = 0x16;  // ^V
constexpr unsigned char kFormFeed = 0x0c;    // ^L: clear screen
constexpr unsigned char kRepeat = 0x19;      // ^Y ch n: ch, n times
// Caps csi_, so a run of bytes without a final byte cannot grow it without end.
constexpr size_t kMaxCsi = 32;
const std::string kClearAndHome = "\x1b[2J\x1b[H";

// AVATAR level-0 commands after ^V: arguments and the ANSI they become.
struct AvatarCode {
  unsigned char command;
  size_t args;
  const char* ansi;  // for commands without arguments
};
// An entry with no arguments needs a non-null ansi, which AvatarCommand appends; one with
// arguments needs a branch in AvatarDone, or it is collected and has no effect.
constexpr AvatarCode kAvatarCodes[] = {
    {0x01, 1, nullptr},    // colour attribute
    {0x02, 0, "\x1b[5m"},  // blink on
    {0x03, 0, "\x1b[A"},   // up
    {0x04, 0, "\x1b[B"},   // down
    {0x05, 0, "\x1b[D"},   // left
    {0x06, 0, "\x1b[C"},   // right
    {0x07, 0, "\x1b[K"},   // clear to end of line
    {0x08, 2, nullptr},    // row, column
};

// CSI H with the parameters that mean row 1, column 1.
bool IsHome(std::string_view params) {
  return params.empty() || params == "1" || params == "1;1" || params == ";" || params == "1;" ||
         params == ";1";
}

const AvatarCode* FindAvatar(unsigned char command) {
  for (const auto& c : kAvatarCodes)
    if (c.command == command) return &c;
  return nullptr;
}
}  // namespace

// The leading 0 resets bold and blink left by the previous colour, so each sequence stands alone.
// 0x8F gives ESC[0;1;37;40;5m: bright, foreground 7, background 0, blink.
std::string LocalRenderer::AttributeSgr(unsigned char attribute) {
  std::string s = "\x1b[0;";
  if (attribute & 0x08) s += "1;";
  s += '3';
  s += AnsiColorDigitChar(attribute);
  s += ";4";
  s += AnsiColorDigitChar(attribute >> 4);
  if (attribute & 0x80) s += ";5";
  s += 'm';
  return s;
}

std::string LocalRenderer::Render(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        Ground(byte, out);
        break;
      case State::kEsc:
        if (byte == '[') {
          state_ = State::kCsi;
          csi_.clear();
        } else {
          out += static_cast<char>(kEsc);  // ESC 7, ESC 8 and the like pass
          out += static_cast<char>(byte);
          state_ = State::kGround;
          homed_ = false;
        }
        break;
      case State::kCsi:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::kGround;
          if (byte == 'H' && homed_ && IsHome(csi_)) break;
          out += "\x1b[";
          out += csi_;
          out += static_cast<char>(byte);
          // Only the exact parameter 2 counts as a whole-screen clear; ESC[J takes the branch
          // below and ends homed_.
          if (byte == 'J' && csi_ == "2") {
            out += "\x1b[H";
            cleared_ = true;
            homed_ = true;
          } else if (byte != 'm') {
            homed_ = false;
          }
        } else if (csi_.size() >= kMaxCsi) {
          out += "\x1b[";  // not a sequence we know: passed on as it came
          out += csi_;
          // Set before Ground runs, since this byte may itself start a new sequence or clear the
          // screen.
          state_ = State::kGround;
          homed_ = false;
          Ground(byte, out);
        } else {
          csi_ += static_cast<char>(byte);
        }
        break;
      case State::kAvatar:
        AvatarCommand(byte, out);
        break;
      case State::kAvatarArgs:
        args_ += static_cast<char>(byte);
        if (args_.size() == args_needed_) AvatarDone(out);
        break;
      case State::kRepeatChar:
        repeat_char_ = byte;
        state_ = State::kRepeatCount;
        break;
      case State::kRepeatCount:
        // A count of 0 writes nothing. Text rather than Ground gets the character, so a repeated
        // control byte starts no code.
        for (int i = 0; i < byte; ++i) Text(repeat_char_, out);
        state_ = State::kGround;
        break;
    }
  }
  return out;
}

void LocalRenderer::Ground(unsigned char byte, std::string& out) {
  switch (byte) {
    case kEsc:
      state_ = State::kEsc;
      break;
    case kAvatarLead:
      state_ = State::kAvatar;
      break;
    case kRepeat:
      state_ = State::kRepeatChar;
      homed_ = false;
      break;
    case kFormFeed:
      out += kClearAndHome;
      cleared_ = true;
      homed_ = true;
      break;
    default:
      Text(byte, out);
      homed_ = false;
  }
}

void LocalRenderer::Text(unsigned char byte, std::string& out) {
  if (utf8_ && byte >= 0x80)
    out.append(Cp437ToUtf8(byte));
  else
    out += static_cast<char>(byte);
}

void LocalRenderer::AvatarCommand(unsigned char command, std::string& out) {
  const AvatarCode* code = FindAvatar(command);
  // Unknown commands and those without arguments end here; only the last line below moves on to
  // kAvatarArgs.
  state_ = State::kGround;
  if (!code) return;  // an AVATAR code the game never sends: dropped
  if (code->args == 0) {
    out += code->ansi;
    if (command != 0x02) homed_ = false;  // blink does not move the cursor
    return;
  }
  command_ = command;
  args_.clear();
  args_needed_ = code->args;
  state_ = State::kAvatarArgs;
}

void LocalRenderer::AvatarDone(std::string& out) {
  state_ = State::kGround;
  // At least one argument is present, because kAvatarArgs is entered only for commands that take
  // some.
  const auto a0 = static_cast<unsigned char>(args_[0]);
  if (command_ == 0x01) {
    out += AttributeSgr(a0);
  } else if (command_ == 0x08) {
    const auto a1 = static_cast<unsigned char>(args_[1]);
    if (homed_ && a0 == 1 && a1 == 1) return;
    // Row and column are raw byte values: bytes 5 and 10 become ESC[5;10H.
    out += "\x1b[" + std::to_string(a0) + ";" + std::to_string(a1) + "H";
    homed_ = false;
  }
}

}  // namespace tv
