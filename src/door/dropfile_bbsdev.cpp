// BBSDEV.DRP: the newest drop file, nineteen lines of UTF-8, one value a
// line. A value the door cannot use is refused with its reason rather than
// guessed at.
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
// The file gives no minutes (see below): an hour.
constexpr int kBbsdevMinutes = 60;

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

// The charsets of line 12 the door tells apart, by their common names in
// any letter case: true for UTF-8, false for the PC code page and ASCII.
bool Utf8Charset(const std::string& text) {
  const std::string name = Upper(TrimBlanks(text));
  if (name == "UTF-8" || name == "UTF8") return true;
  for (const char* cp437 : {"IBM437", "CP437", "437", "IBM-437", "US-ASCII", "ASCII", ""})
    if (name == cp437) return false;
  Refuse(12, "unknown character encoding \"" + TrimBlanks(text) + "\"");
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

void TakeBbsdevLines(CallInfo& call, GameStore& store, const std::string& path) {
  const dropfile::DropLines f(store.files.ReadAll(path, kDropFileReadLimit));
  (void)f.Line(kBbsdevLines);  // a shorter file is not a whole one
  if (TrimBlanks(f.Line(1)).substr(0, 2) != "1.")
    Refuse(1, "format version \"" + TrimBlanks(f.Line(1)) + "\" is not 1.x");
  TakeConnection(call, f.Line(2), f.Line(3));
  dropfile::SplitCallerName(call, dropfile::CleanName(TrimBlanks(f.Line(4))));
  call.TerminalMode = YesValue(f.Line(8)) ? TerminalKind::kAnsi : TerminalKind::kNotChosen;
  if (Utf8Charset(f.Line(12))) call.Utf8 = true;  // --utf8 given by the sysop stays
  // No minutes in this format: only a forced log-off time, which the
  // door does not read yet. The idle limit still ends an absent caller's
  // visit.
  call.MinutesLeft = dropfile::ClampMinutes(kBbsdevMinutes);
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
