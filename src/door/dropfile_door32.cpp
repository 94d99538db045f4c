// DOOR32.SYS: the drop file of BBS packages that hand the door an open
// connection (a socket, or standard input and output) instead of a port.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/trap.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "door/call_info.h"
#include "door/dropfile_text.h"
#include "door/dropfiles.h"

namespace tv {

namespace {

// The handle of line 2, or -1 when the line holds no whole number.
int HandleValue(const std::string& line) {
  const std::string text = TrimBlanks(line);
  const bool negative = !text.empty() && text[0] == '-';
  const std::optional<int64_t> v =
      DigitsValue(std::string_view(text).substr(negative ? 1 : 0), negative ? 8 : 9);
  if (!v) return -1;
  return static_cast<int>(negative ? -*v : *v);
}

}  // namespace

void ReadDoor32Sys(CallInfo& call, GameStore& store, const std::string& path) {
  store.WithFile(path, [&] {
    const std::vector<std::string> lines =
        dropfile::SplitDropLines(store.files.ReadAll(path, kDropFileReadLimit));
    // Lines missing from the end count as empty.
    auto line = [&](size_t n) { return n <= lines.size() ? lines[n - 1] : std::string(); };
    const int64_t comm_type = LeadingWholeNumber(line(1));
    const int64_t rate = LeadingWholeNumber(line(3));
    std::string name = dropfile::CleanName(line(6));
    if (TrimBlanks(name).empty()) name = dropfile::CleanName(line(7));
    dropfile::SplitCallerName(call, name);
    call.MinutesLeft = dropfile::ClampMinutes(LeadingWholeNumber(line(9)));
    switch (LeadingWholeNumber(line(10))) {
      case 1:
      case 3:
      case 4:
        call.TerminalMode = TerminalKind::kAnsi;
        break;  // ANSI, RIP and MaxGfx speak ANSI
      case 2:
        call.TerminalMode = TerminalKind::kAvatar;
        break;
      default:
        call.TerminalMode = TerminalKind::kNotChosen;
        break;
    }
    call.ConnectRate =
        comm_type == 0 && rate == 0 ? std::string("LOCAL ") : Fit(TrimBlanks(line(3)), kRateWidth);
    call.PortNumber = 0;
    call.LocalDisplay = -1;
    call.Door32Call = true;
    call.Door32Handle = HandleValue(line(2));
    call.Door32CommType = static_cast<int>(comm_type);
  });
}

}  // namespace tv
