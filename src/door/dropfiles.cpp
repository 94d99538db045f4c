// The drop-file readers. Each reads the file the BBS wrote for this call and
// sets the call values; nothing else in the game looks at a drop file. The
// files belong to the BBS, so no game lock is taken to read them.
#include "door/dropfiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/errors.h"
#include "base/trap.h"
#include "data/game_store.h"
#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/dropfile_text.h"

namespace tv {

using dropfile::CleanName;
using dropfile::DropLines;
using dropfile::FirstItem;

namespace {

const std::string kLocalRate = "LOCAL ";

char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Reads the whole drop file under the error trap, so that a missing or
// short file is logged with its name, and hands it to `parse`.
void ReadUnderTrap(GameStore& store, const std::string& path,
                   const std::function<void(const std::string&)>& parse) {
  store.WithFile(path, [&] { parse(store.files.ReadAll(path, kDropFileReadLimit)); });
}

// A fixed binary record at the start of the file; a file too short for the
// fields the reader uses is "Input past end of file".
void ReadRecordUnderTrap(GameStore& store, const std::string& path, size_t record, size_t needed,
                         const std::function<void(const std::string&)>& parse) {
  store.WithFile(path, [&] {
    const std::string bytes = store.files.ReadAt(path, 0, record);
    if (bytes.size() < needed) Raise(err::kInputPastEnd, path + " is shorter than its record");
    parse(bytes);
  });
}

int16_t Word(const std::string& bytes, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(GetLe(bytes, offset, 2)));
}

// The value of one character as a digit (a character that is not a digit
// reads as 0).
int CharValue(std::string_view text, size_t index) {
  return index < text.size() ? static_cast<int>(LeadingWholeNumber(text.substr(index, 1))) : 0;
}

// The port digit at the end of a line such as "COM2". BBS packages also
// write "COM2:" (with a colon) or leave trailing blanks; the digit is what
// counts, or a remote call would be taken for a local one.
int LastPortDigit(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ':' || line[end - 1] == ' ')) --end;
  return end == 0 ? 0 : CharValue(line, end - 1);
}

// The file name part of a path: the keys and the "RBS" test look only at
// it, so that a directory such as /bbs/dropfiles/ or /home/barbs/ does not
// choose a reader.
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Equals(std::string_view line, std::string_view word) { return TrimRight(line) == word; }

}  // namespace

std::string NameCase(const std::string& name) {
  if (name.empty()) return {};
  std::string lower(name.substr(0, NameWidth));
  for (char& c : lower) c = ToLower(c);
  std::string out(1, ToUpper(lower[0]));
  for (size_t i = 2; i <= lower.size(); ++i) {
    char c = lower[i - 1];
    if (lower[i - 2] == ' ') c = ToUpper(c);
    if (i >= 3) {
      const char prev = out.back();
      if (prev == '.' || prev == '-' || prev == '\'') c = ToUpper(c);
    }
    if (i >= 4 && EndsWith(out, " Mc")) c = ToUpper(c);
    if (i >= 5 && EndsWith(out, " Mac")) c = ToUpper(c);
    out += c;
  }
  return out;
}

void ReadPcboardSys(CallInfo& call, GameStore& store, const std::string& path) {
  constexpr size_t kRecord = 128;
  constexpr size_t kNeeded = 126;  // through the port digit at offset 125
  ReadRecordUnderTrap(store, path, kRecord, kNeeded, [&](const std::string& r) {
    call.LocalDisplay = dropfile::Clamp16(LeadingWholeNumber(r.substr(0, 2)));
    call.TerminalMode = r[11] == 'Y' ? TerminalKind::kAnsi : TerminalKind::kNotChosen;
    call.ConnectRate = Fit(Upper(TrimRight(r.substr(18, 5))), kRateWidth);
    call.CallerFirstName = Fit(NameCase(TrimRight(CleanName(r.substr(25, 15)))), kFirstNameWidth);
    call.CallerName = Fit(NameCase(TrimRight(CleanName(r.substr(84, 25)))), NameWidth);
    dropfile::SetLastName(call);
    call.MinutesLeft = Word(r, 109);
    call.PortNumber = static_cast<int16_t>(CharValue(r, 125) - 1);
  });
}

void ReadDoorSys(CallInfo& call, GameStore& store, const std::string& path) {
  ReadUnderTrap(store, path, [&](const std::string& data) {
    const DropLines f(data);
    const std::string& port = f.Line(1);
    call.ConnectRate = Fit(f.Line(2), kRateWidth);
    if (port.find('0') != std::string::npos) {
      call.ConnectRate = kLocalRate;
    } else {
      call.PortNumber = static_cast<int16_t>(CharValue(port, 3) - 1);
    }
    call.LocalDisplay = Equals(f.Line(6), "Y") ? -1 : 0;
    dropfile::SplitCallerName(call, CleanName(f.Line(10)));
    call.MinutesLeft = dropfile::ClampMinutes(LeadingWholeNumber(f.Line(19)));
    call.TerminalMode = Equals(f.Line(20), "GR") ? TerminalKind::kAnsi : TerminalKind::kNotChosen;
  });
}

void ReadDorinfo(CallInfo& call, GameStore& store, const std::string& path) {
  const bool rbs = Upper(FileNamePart(path)).find("RBS") != std::string::npos;
  ReadUnderTrap(store, path, [&](const std::string& data) {
    const DropLines f(data);
    call.PortNumber = static_cast<int16_t>(LastPortDigit(f.Line(4)) - 1);
    const std::string& rate = f.Line(5);
    if (call.PortNumber == -1) {
      call.ConnectRate = kLocalRate;
    } else {
      const size_t blank = rate.find(' ');
      if (blank == std::string::npos) Raise(err::kIllegalFunctionCall, "no blank in the rate line");
      call.ConnectRate = Fit(rate.substr(0, blank), kRateWidth);
    }
    const std::string first = TrimRight(CleanName(f.Line(7)));
    call.CallerFirstName = Fit(NameCase(first), kFirstNameWidth);
    call.CallerName = Fit(NameCase(first + " " + CleanName(f.Line(8))), NameWidth);
    dropfile::SetLastName(call);
    int mode = static_cast<int>(LeadingWholeNumber(FirstItem(f.Line(10))));
    if (rbs) {
      if (mode == 1) mode = 0;
      if (mode == 2) mode = 1;
    }
    if (mode == 3) mode = 2;
    call.TerminalMode = TerminalKindFromNumber(dropfile::Clamp16(mode));
    (void)f.Line(11);  // its first item is not used, but the line must be there
    call.MinutesLeft = dropfile::ClampMinutes(LeadingWholeNumber(FirstItem(f.Line(12))));
    call.LocalDisplay = -1;
  });
}

void ReadCallinfo(CallInfo& call, GameStore& store, const std::string& path) {
  ReadUnderTrap(store, path, [&](const std::string& data) {
    const DropLines f(data);
    const bool wildcat = f.Count() >= 30;
    dropfile::SplitCallerName(call, CleanName(f.Line(1)));
    switch (LeadingWholeNumber(FirstItem(f.Line(2)))) {
      case 0:
        call.ConnectRate = "2400  ";
        break;
      case 1:
        call.ConnectRate = "300   ";
        break;
      case 2:
        call.ConnectRate = "1200  ";
        break;
      case 3:
        call.ConnectRate = "9600  ";
        break;
      case 4:
        call.ConnectRate = wildcat ? "      " : "19200 ";
        break;
      case 5:
        call.ConnectRate = wildcat ? kLocalRate : "      ";
        break;
      default:
        call.ConnectRate = "      ";
        break;
    }
    call.MinutesLeft = dropfile::ClampMinutes(LeadingWholeNumber(FirstItem(f.Line(5))));
    call.TerminalMode =
        FirstItem(f.Line(6)) == "COLOR" ? TerminalKind::kAnsi : TerminalKind::kNotChosen;
    if (wildcat) {
      if (Equals(f.Line(28), "LOCAL")) {
        call.ConnectRate = kLocalRate;
      } else {
        call.PortNumber = static_cast<int16_t>(LastPortDigit(f.Line(29)) - 1);
      }
    } else {
      if (Equals(f.Line(21), "LOCAL")) {
        call.ConnectRate = kLocalRate;
      } else {
        call.PortNumber = dropfile::Clamp16(LeadingWholeNumber(f.Line(21)) - 1);
      }
    }
    call.LocalDisplay = -1;
  });
}

void ReadLastUser(CallInfo& call, GameStore& store, const std::string& path) {
  constexpr size_t kRecord = 1083;
  constexpr size_t kNeeded = 1032;  // through the minutes at offset 1030
  ReadRecordUnderTrap(store, path, kRecord, kNeeded, [&](const std::string& r) {
    // The record fills the name with zero bytes; they count as part of the
    // field while it is split and become blanks afterwards.
    dropfile::SplitCallerName(call, CleanName(r.substr(0, NameWidth), /*keep_zero=*/true));
    call.CallerName = CleanName(call.CallerName);
    call.CallerFirstName = CleanName(call.CallerFirstName);
    dropfile::SetLastName(call);
    const int flags = static_cast<uint16_t>(Word(r, 146));
    if (flags & 0x100) call.TerminalMode = TerminalKind::kAvatar;
    if (flags & 0x20) call.TerminalMode = TerminalKind::kAnsi;
    if (flags & 0x04) call.TerminalMode = TerminalKind::kNotChosen;
    switch (const int rate = Word(r, 1024)) {
      case 0:
        call.ConnectRate = kLocalRate;
        break;
      case 300:
      case 1200:
      case 2400:
      case 9600:
      case 19200:
        call.ConnectRate = Fit(std::to_string(rate), kRateWidth);
        break;
      default:
        call.ConnectRate = "      ";
        break;
    }
    call.PortNumber = Word(r, 1026);
    call.MinutesLeft = Word(r, 1030);
    call.LocalDisplay = -1;
  });
}

namespace {

enum KeywordSeen {
  kUser = 1,
  kTime = 2,
  kModes = 4,
  kBaud = 8,
  kPort = 16,
  kLocal = 32,
  kAll = 63
};

// One line of a DROPFILE.xxx into the call; the key it set (0: none).
int ReadKeywordLine(CallInfo& call, const std::string& line) {
  if (!line.empty() && line[0] == ';') return 0;
  const std::string key = Upper(line.substr(0, 8));
  const size_t eq = line.find('=');
  const std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
  const std::string value_trimmed =
      value.substr(std::min(value.size(), value.find_first_not_of(' ')));
  auto starts = [&](std::string_view word) { return key.rfind(word, 0) == 0; };
  if (starts("USERAKA") || starts("PORTADDR") || starts("PORTIRQ")) return 0;
  if (starts("USER")) {
    dropfile::SplitCallerName(call, CleanName(value_trimmed));
    return kUser;
  }
  if (starts("TIMELEFT")) {
    call.MinutesLeft = dropfile::ClampMinutes(LeadingWholeNumber(value));
    return kTime;
  }
  if (starts("MODES")) {
    const std::string upper = Upper(line);
    if (upper.find("ANSI") != std::string::npos) call.TerminalMode = TerminalKind::kAnsi;
    if (upper.find("AVATAR") != std::string::npos) call.TerminalMode = TerminalKind::kAvatar;
    return kModes;
  }
  if (starts("BAUD")) {
    call.ConnectRate = Fit(value_trimmed, kRateWidth);
    return kBaud;
  }
  if (starts("PORT")) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
      Raise(err::kIllegalFunctionCall, "no port before a colon");
    call.PortNumber = static_cast<int16_t>(CharValue(line, colon - 1) - 1);
    return kPort;
  }
  if (starts("LOCALDIS")) {
    call.LocalDisplay = LeadingWholeNumber(value_trimmed) != 0 ? -1 : 0;
    return kLocal;
  }
  return 0;
}

}  // namespace

void ReadDropfileKeywords(CallInfo& call, GameStore& store, const std::string& path) {
  ReadUnderTrap(store, path, [&](const std::string& data) {
    int seen = 0;
    const DropLines f(data);
    for (size_t n = 1; n <= f.Count() && seen != kAll; ++n)
      seen |= ReadKeywordLine(call, f.Line(n));
    if (!(seen & kLocal)) call.LocalDisplay = -1;
  });
}

namespace {

// Tested in this order; a name holding two keys runs both readers.
constexpr DropFileReader kReaders[] = {
    {"PCBOARD.SYS", ReadPcboardSys}, {"DOOR.SYS", ReadDoorSys},
    {".DEF", ReadDorinfo},           {".BBS", ReadCallinfo},
    {".DAT", ReadLastUser},          {"DROPFILE", ReadDropfileKeywords},
    {"DOOR32.SYS", ReadDoor32Sys},   {"BBSDEV.DRP", ReadBbsdevDrp},
};

bool Holds(const std::string& upper_name, const DropFileReader& r) {
  return upper_name.find(r.key) != std::string::npos;
}

}  // namespace

std::span<const DropFileReader> DropFileReaders() { return kReaders; }

bool NamesDropFile(const std::string& tail) {
  const std::string name = Upper(FileNamePart(TrimRight(tail)));
  for (const DropFileReader& r : kReaders)
    if (Holds(name, r)) return true;
  return false;
}

bool ReadDropFiles(CallInfo& call, GameStore& store, const std::string& tail) {
  const std::string path = TrimRight(tail);
  const std::string name = Upper(FileNamePart(path));
  bool matched = false;
  for (const DropFileReader& r : kReaders) {
    if (!Holds(name, r)) continue;
    r.read(call, store, path);
    call.DropFileRead = true;
    matched = true;
  }
  return matched;
}

}  // namespace tv
