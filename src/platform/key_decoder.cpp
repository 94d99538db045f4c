#include "platform/key_decoder.h"

#include <charconv>

#include "base/cp437.h"

namespace tv {

namespace {
constexpr unsigned char kEsc = 0x1b;
constexpr size_t kMaxParams = 16;

// Final letter of CSI and SS3 sequences (modifier parameters ignored).
struct LetterKey {
  char final;
  int scan;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79},
    {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62},
};

// CSI <number> ~ sequences (VT220 and xterm).
struct TildeKey {
  int number;
  int scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},  {6, 81},  {7, 71},  {8, 79},
    {11, 59}, {12, 60}, {13, 61}, {14, 62}, {15, 63}, {17, 64}, {18, 65}, {19, 66},
    {20, 67}, {21, 68},
};

// Linux console F1..F5: ESC [ [ A..E.
constexpr LetterKey kLinuxFKeys[] = {{'A', 59}, {'B', 60}, {'C', 61}, {'D', 62}, {'E', 63}};

template <typename Table>
int LetterScan(const Table& table, char final) {
  for (const auto& k : table)
    if (k.final == final) return k.scan;
  return 0;
}

int TildeScan(std::string_view params) {
  int number = 0;
  const auto end = params.find(';');
  const std::string_view first = params.substr(0, end);
  const auto [p, ec] = std::from_chars(first.data(), first.data() + first.size(), number);
  if (ec != std::errc() || p != first.data() + first.size()) return 0;
  for (const auto& k : kTildeKeys)
    if (k.number == number) return k.scan;
  return 0;
}

// The CP437 byte of a Unicode character, 0 when the code page lacks it.
unsigned char Cp437Byte(char32_t code) {
  if (code < 0x80) return static_cast<unsigned char>(code);
  std::string utf8;
  if (code < 0x800) {
    utf8 += static_cast<char>(0xC0 | (code >> 6));
  } else if (code < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (code >> 12));
    utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  } else {
    return 0;
  }
  utf8 += static_cast<char>(0x80 | (code & 0x3F));
  for (int b = 0x80; b <= 0xFF; ++b)
    if (Cp437ToUtf8(static_cast<unsigned char>(b)) == utf8) return static_cast<unsigned char>(b);
  return 0;
}
}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  for (char c : bytes) Feed(static_cast<unsigned char>(c));
}

void KeyDecoder::Feed(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      break;
    case State::kEsc:
      if (byte == '[') {
        state_ = State::kCsi;
        params_.clear();
        params_overflow_ = false;
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else if (byte == kEsc) {
        Char(kEsc);  // Esc pressed twice: the first one stands alone
      } else {
        Char(kEsc);  // Alt+key: Esc, then the key
        state_ = State::kGround;
        Ground(byte);
      }
      break;
    case State::kCsi:
      CsiByte(byte);
      break;
    case State::kCsiBracket:
      state_ = State::kGround;
      if (const int scan = LetterScan(kLinuxFKeys, static_cast<char>(byte))) Extended(scan);
      break;
    case State::kSs3:
      state_ = State::kGround;
      if (const int scan = LetterScan(kLetterKeys, static_cast<char>(byte))) Extended(scan);
      break;
    case State::kUtf8:
      Utf8Byte(byte);
      break;
  }
}

void KeyDecoder::Ground(unsigned char byte) {
  if (byte == kEsc) {
    state_ = State::kEsc;
  } else if (byte == 0x7f) {
    Char(8);  // the Backspace key of most terminals
  } else if (byte == 0) {
    // A bare NUL (Ctrl+Space) would read as the start of an extended key.
  } else if (utf8_ && byte >= 0x80) {
    if ((byte & 0xE0) == 0xC0) {
      code_ = byte & 0x1F;
      need_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      code_ = byte & 0x0F;
      need_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      code_ = byte & 0x07;
      need_ = 3;
    } else {
      return;  // a stray continuation byte
    }
    state_ = State::kUtf8;
  } else {
    Char(byte);
  }
}

void KeyDecoder::CsiByte(unsigned char byte) {
  if (byte == '[' && params_.empty()) {
    state_ = State::kCsiBracket;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    if (params_.size() < kMaxParams)
      params_ += static_cast<char>(byte);
    else
      params_overflow_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::kGround;
    if (params_overflow_) return;
    const int scan = byte == '~' ? TildeScan(params_) : LetterScan(kLetterKeys, static_cast<char>(byte));
    if (scan) Extended(scan);  // unknown sequences are dropped whole
  } else {
    // A control byte inside a sequence: the sequence is broken, the byte counts.
    state_ = State::kGround;
    Ground(byte);
  }
}

void KeyDecoder::Utf8Byte(unsigned char byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;
    Ground(byte);
    return;
  }
  code_ = (code_ << 6) | (byte & 0x3F);
  if (--need_ > 0) return;
  state_ = State::kGround;
  if (const unsigned char c = Cp437Byte(code_)) Char(c);
}

void KeyDecoder::Timeout() {
  switch (state_) {
    case State::kEsc:
      Char(kEsc);
      break;
    case State::kCsi:
      if (params_.empty() && !params_overflow_) {  // Alt+[ typed by hand
        Char(kEsc);
        Char('[');
      }
      break;
    case State::kSs3:
      Char(kEsc);
      Char('O');
      break;
    default:
      break;
  }
  state_ = State::kGround;
}

void KeyDecoder::Extended(int scan) {
  std::string k(1, '\0');
  k += static_cast<char>(scan);
  keys_.push_back(std::move(k));
}

std::string KeyDecoder::PopKey() {
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

}  // namespace tv
