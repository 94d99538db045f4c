// BBSDEV.DRP: the newest drop file, nineteen lines of UTF-8, one value a
// line. A value the door cannot use is refused with its reason rather than
// guessed at.
#include <cstdint>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/text.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "door/call_info.h"
#include "door/dropfile_text.h"
#include "door/dropfiles.h"
#include "platform/files.h"

namespace tv {

namespace {

constexpr size_t kBbsdevLines = 19;
// The file gives no minutes, only a forced log-off time: an hour at most.
constexpr int kBbsdevMinutes = 60;
// The game's screens are 80 by 24 for the caller.
constexpr int kLeastColumns = 80;
constexpr int kLeastRows = 24;

// The reason goes to the error log as a note; the failure then ends the
// visit like any unreadable drop file.
struct Refusal {
  size_t line;
  std::string why;
};

[[noreturn]] void Refuse(size_t line, const std::string& why) { throw Refusal{line, why}; }

// A descriptor number, or -1 when the text is not a whole number.
int DescriptorValue(const std::string& text) {
  const std::string t = TrimBlanks(text);
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(t);
}

bool YesValue(const std::string& text) { return Upper(TrimBlanks(text)) == "Y"; }

enum class Charset { kUtf8, kCp437, kAscii };

// The charsets of line 12 the door tells apart, by their common names in
// any letter case; nothing for an empty line.
std::optional<Charset> CharsetNamed(const std::string& text) {
  const std::string name = Upper(TrimBlanks(text));
  if (name.empty()) return std::nullopt;
  if (name == "UTF-8" || name == "UTF8") return Charset::kUtf8;
  for (const char* cp437 : {"IBM437", "CP437", "437", "IBM-437"})
    if (name == cp437) return Charset::kCp437;
  for (const char* ascii : {"US-ASCII", "ASCII", "ANSI_X3.4-1968", "ISO646-US", "US"})
    if (name == ascii) return Charset::kAscii;
  Refuse(12, "unknown character encoding \"" + TrimBlanks(text) + "\"");
}

// Lines 6 and 7: 0 for an empty line; a size too small for the screens is
// refused.
int ScreenSize(const std::string& text, size_t line, int least) {
  const std::string t = TrimBlanks(text);
  if (t.empty()) return 0;
  const int v = DescriptorValue(t);
  if (v < 0) Refuse(line, "screen size \"" + t + "\" is not a number");
  if (v < least)
    Refuse(line, "the screen has " + t + (line == 6 ? " columns" : " rows") +
                     "; the game's screens are 80 by 24");
  return v;
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The digits of `t` from `at`, `n` of them, or -1.
int64_t Digits(const std::string& t, size_t at, size_t n) {
  if (at + n > t.size()) return -1;
  int64_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

// The zone of an RFC 3339 time ("Z" or "+hh:mm"), in seconds east of UTC.
std::optional<int64_t> ZoneSeconds(const std::string& zone) {
  if (zone == "Z" || zone == "z") return 0;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return {};
  const int64_t h = Digits(zone, 1, 2), m = Digits(zone, 4, 2);
  if (h < 0 || m < 0 || h > 23 || m > 59) return {};
  return (zone[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
}

// An RFC 3339 time ("2026-12-26T23:30:00Z", fractions and any zone) as
// seconds since 1970 UTC; nothing when it is not one.
std::optional<int64_t> Rfc3339Seconds(const std::string& t) {
  const int64_t year = Digits(t, 0, 4), month = Digits(t, 5, 2), day = Digits(t, 8, 2);
  const int64_t hour = Digits(t, 11, 2), minute = Digits(t, 14, 2), second = Digits(t, 17, 2);
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') ||
      t[13] != ':' || t[16] != ':' || year < 0 || month < 1 || month > 12 || day < 1 || day > 31 ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
    return {};
  size_t zone_at = 19;
  if (t[zone_at] == '.') {
    ++zone_at;
    while (zone_at < t.size() && t[zone_at] >= '0' && t[zone_at] <= '9') ++zone_at;
  }
  const std::optional<int64_t> zone = ZoneSeconds(t.substr(zone_at));
  if (!zone) return {};
  return ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60 + second - *zone;
}

// Line 11: the minutes until the forced log-off, none when the line is
// empty.
std::optional<int64_t> MinutesToLogOff(const std::string& text, int64_t now) {
  const std::string t = TrimBlanks(text);
  if (t.empty()) return {};
  const std::optional<int64_t> at = Rfc3339Seconds(t);
  if (!at) Refuse(11, "log-off time \"" + t + "\" is not an RFC 3339 time");
  return *at <= now ? 0 : (*at - now) / 60;
}

// Line 2 and 3: how the door reaches the caller.
void TakeConnection(CallInfo& call, const std::string& how_text, const std::string& params) {
  const std::string how = Upper(TrimBlanks(how_text));
  call.PortNumber = 0;
  if (how == "LOCAL") {
    call.ConnectRate = "LOCAL ";
    return;
  }
  // The connection is handed over as DOOR32.SYS hands it: standard input
  // and output, or a socket whose telnet the door speaks.
  call.ConnectRate = Fit("38400", kRateWidth);
  call.Door32Call = true;
  if (how == "STDIO") {
    call.Door32Handle = -1;
    call.Door32CommType = 0;
    return;
  }
  if (how == "SOCKET") {
    call.Door32Handle = DescriptorValue(params);
    if (call.Door32Handle < 0) Refuse(3, "no socket descriptor number");
    call.Door32CommType = 2;
    return;
  }
  Refuse(2, "the door plays over local, stdio or socket connections, not \"" +
                TrimBlanks(how_text) + "\"");
}

// Lines 8 and 10: ANSI or not, and a terminal that answered as CTerm.
// Without ANSI an older file's AVATAR stays; otherwise the start-up asks.
void TakeTerminal(CallInfo& call, const std::string& ansi, const std::string& cterm) {
  if (YesValue(ansi))
    call.TerminalMode = TerminalKind::kAnsi;
  else if (call.TerminalMode != TerminalKind::kAvatar)
    call.TerminalMode = TerminalKind::kNotChosen;
  // The BBS asked the terminal: an empty line is its answer too.
  call.Cterm = !TrimBlanks(cterm).empty();
  call.CtermKnown = true;
}

// Read alone or over an older drop file (its values go over the older
// file's wherever it gives one).
void TakeBbsdevLines(CallInfo& call, GameStore& store, const std::string& path) {
  const dropfile::DropLines f(store.files.ReadAll(path, kDropFileReadLimit));
  (void)f.Line(kBbsdevLines);  // a shorter file is not a whole one
  if (TrimBlanks(f.Line(1)).substr(0, 2) != "1.")
    Refuse(1, "format version \"" + TrimBlanks(f.Line(1)) + "\" is not 1.x");
  const std::string name = dropfile::CleanName(TrimBlanks(f.Line(4)));
  const int columns = ScreenSize(f.Line(6), 6, kLeastColumns);
  const int rows = ScreenSize(f.Line(7), 7, kLeastRows);
  const std::optional<Charset> charset = CharsetNamed(f.Line(12));
  const std::optional<int64_t> to_log_off = MinutesToLogOff(f.Line(11), store.clock.UtcSeconds());
  // Every value is checked before any is taken.
  TakeConnection(call, f.Line(2), f.Line(3));
  if (!TrimBlanks(name).empty() || !call.DropFileRead) dropfile::SplitCallerName(call, name);
  TakeTerminal(call, f.Line(8), f.Line(10));
  if (columns != 0) call.ScreenColumns = columns;
  if (rows != 0) call.ScreenRows = rows;
  if (charset) {
    call.EncodingKnown = true;
    if (*charset == Charset::kUtf8) call.Utf8 = true;  // --utf8 given by the sysop stays
    // A terminal of plain ASCII cannot show one CP437 character: as --ascii.
    if (*charset == Charset::kAscii) call.Ascii = true;
  }
  // An older file's minutes, or an hour; never past the forced log-off.
  // The idle limit still ends an absent caller's visit.
  int64_t minutes = call.DropFileRead ? call.MinutesLeft : kBbsdevMinutes;
  if (to_log_off && *to_log_off < minutes) minutes = *to_log_off;
  call.MinutesLeft = dropfile::ClampMinutes(minutes);
  // The BBS showing the session itself: no second copy on its screen.
  call.LocalDisplay = YesValue(f.Line(19)) ? 0 : -1;
}

}  // namespace

void ReadBbsdevDrp(CallInfo& call, GameStore& store, const std::string& path) {
  store.WithFile(path, [&] {
    try {
      TakeBbsdevLines(call, store, path);
    } catch (const Refusal& r) {
      LogNotice(store, path + " line " + std::to_string(r.line) + ": " + r.why);
      Raise(err::kBadFileNameOrNumber, "a value BBSDEV.DRP holds that the door cannot use");
    }
  });
}

}  // namespace tv
