#include "platform/key_decoder.h"

#include <charconv>

#include "base/cp437.h"

namespace tv {

namespace {
constexpr unsigned char kEsc = 0x1b;
constexpr size_t kMaxParams = 16;
// A device-attributes answer carries the terminal's name and version.
constexpr size_t kMaxReportParams = 64;
constexpr size_t kMaxReports = 8;

// Final letter of CSI and SS3 sequences (modifier parameters ignored):
// xterm and VT keys, and ANSI-BBS terminals' End, PgUp, PgDn and Ins.
struct LetterKey {
  char final;
  int scan;
};
constexpr LetterKey kCsiLetterKeys[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79}, {'P', 59},
    {'Q', 60}, {'R', 61}, {'S', 62}, {'K', 79}, {'V', 73}, {'U', 81}, {'@', 82},
};
// SS3 (ESC O): cursor keys in application mode, F1 to F4, and F5 as
// ANSI-BBS terminals send it.
constexpr LetterKey kSs3Keys[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79},
    {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}, {'t', 63},
};

// CSI <number> ~ sequences (VT220 and xterm; rxvt ends modified ones with
// $, ^ or @ instead).
struct TildeKey {
  int number;
  int scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},   {6, 81},   {7, 71},
    {8, 79},  {11, 59}, {12, 60}, {13, 61}, {14, 62},  {15, 63},  {17, 64},
    {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134},
};

// Alt with a letter, a digit or [ (what terminals send as ESC and the key):
// the PC keyboard's scan codes, so the game takes them as the extended keys
// they are and not as Esc followed by a command.
constexpr LetterKey kAltKeys[] = {
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25},  {'[', 26},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},  {'g', 34},
    {'h', 35},  {'j', 36},  {'k', 37},  {'l', 38},  {'z', 44},  {'x', 45},  {'c', 46},  {'v', 47},
    {'b', 48},  {'n', 49},  {'m', 50},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124},
    {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129},
};

// Linux console F1..F5: ESC [ [ A..E.
constexpr LetterKey kLinuxFKeys[] = {{'A', 59}, {'B', 60}, {'C', 61}, {'D', 62}, {'E', 63}};

bool IsTildeFinal(unsigned char byte, std::string_view params) {
  if (byte == '~') return true;
  // rxvt's modified keys: only after a key number (a bare CSI @ is Ins).
  return (byte == '$' || byte == '^' || byte == '@') && !params.empty() && params[0] >= '0' &&
         params[0] <= '9';
}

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
        params_.clear();
        params_overflow_ = false;
      } else if (byte == kEsc) {
        Char(kEsc);  // Esc pressed twice: the first one stands alone
      } else if (byte >= 0x20 && byte <= 0x7E) {
        state_ = State::kGround;
        Alt(byte);
      } else {
        Char(kEsc);  // Esc, then a control key (Enter, Backspace...)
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
      Ss3Byte(byte);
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
  } else if (IsTildeFinal(byte, params_)) {
    Final(TildeScan(params_));
  } else if (byte >= 0x20 && byte <= 0x3F) {
    Param(byte);
  } else if (byte >= 0x40 && byte <= 0x7E && IsReport(byte)) {
    state_ = State::kGround;
    if (reports_.size() < kMaxReports) reports_.push_back(params_ + static_cast<char>(byte));
  } else if (byte >= 0x40 && byte <= 0x7E) {
    Final(LetterScan(kCsiLetterKeys, static_cast<char>(byte)));
  } else {
    // A control byte inside a sequence: the sequence is broken, the byte counts.
    state_ = State::kGround;
    Ground(byte);
  }
}

void KeyDecoder::Ss3Byte(unsigned char byte) {
  // Old xterms put the modifier between O and the letter (ESC O 5 P).
  if (byte >= 0x20 && byte <= 0x3F) {
    Param(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    Final(LetterScan(kSs3Keys, static_cast<char>(byte)));
  } else {
    state_ = State::kGround;
    Ground(byte);
  }
}

bool KeyDecoder::IsReport(unsigned char final) const {
  if (!expect_reports_ || params_overflow_ || params_.empty()) return false;
  if (final == 'c') return params_[0] == '?' || params_[0] == '=' || params_[0] == '>';
  if (final != 'R') return false;
  const size_t semi = params_.find(';');
  return semi != std::string::npos && params_.find(';', semi + 1) == std::string::npos &&
         params_.find_first_not_of("0123456789;") == std::string::npos &&
         params_.substr(0, semi) != "1";
}

std::string KeyDecoder::PopReport() {
  std::string r = std::move(reports_.front());
  reports_.pop_front();
  return r;
}

void KeyDecoder::Param(unsigned char byte) {
  if (params_.size() < (expect_reports_ ? kMaxReportParams : kMaxParams))
    params_ += static_cast<char>(byte);
  else
    params_overflow_ = true;
}

void KeyDecoder::Final(int scan) {
  state_ = State::kGround;
  if (params_overflow_) return;
  if (scan) Extended(scan);  // unknown sequences are dropped whole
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
      if (params_.empty() && !params_overflow_) Alt('[');  // typed by hand, not a sequence
      break;
    case State::kSs3:
      if (params_.empty() && !params_overflow_) Alt('O');
      break;
    default:
      break;
  }
  state_ = State::kGround;
}

void KeyDecoder::Alt(unsigned char byte) {
  const auto lower = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
  // Alt with a key the PC has no code for is dropped: it is no key of the game's.
  if (const int scan = LetterScan(kAltKeys, lower)) Extended(scan);
}

void KeyDecoder::Extended(int scan) {
  std::string k(1, '\0');
  k += static_cast<char>(scan);
  keys_.push_back(std::move(k));
}

void KeyDecoder::Clear() {
  state_ = State::kGround;
  keys_.clear();
}

std::string KeyDecoder::PopKey() {
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

}  // namespace tv
