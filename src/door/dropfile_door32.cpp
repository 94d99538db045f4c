// DOOR32.SYS: the drop file of BBS packages that hand the door an open
// connection (a socket, or standard input and output) instead of a port.
#include <string>

#include "control/error_trap.h"
#include "control/game.h"
#include "data/text_file.h"
#include "door/dropfile_text.h"
#include "door/dropfiles.h"

namespace tv {

namespace {

// The handle of line 2, or -1 when the line holds no whole number.
int HandleValue(const std::string& line) {
  const std::string text = dropfile::TrimBlanks(line);
  if (text.empty() || text.size() > 9) return -1;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return -1;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return -1;
  return std::stoi(text);
}

}  // namespace

void ReadDoor32Sys(Game& g, const std::string& path) {
  OpenFileStep(g, path);
  Trapped(g, [&] {
    const std::vector<std::string> lines = SplitLines(g.files.ReadAll(path));
    // Lines missing from the end count as empty.
    auto line = [&](size_t n) { return n <= lines.size() ? lines[n - 1] : std::string(); };
    const int64_t comm_type = dropfile::NumericValue(line(1));
    const int64_t rate = dropfile::NumericValue(line(3));
    std::string name = dropfile::CleanName(line(6));
    if (dropfile::TrimBlanks(name).empty()) name = dropfile::CleanName(line(7));
    dropfile::SplitCallerName(g, name);
    g.MinutesLeft = dropfile::ClampMinutes(dropfile::NumericValue(line(9)));
    switch (dropfile::NumericValue(line(10))) {
      case 1:
      case 3:
      case 4:
        g.TerminalMode = 1;
        break;  // ANSI, RIP and MaxGfx speak ANSI
      case 2:
        g.TerminalMode = 2;
        break;
      default:
        g.TerminalMode = 0;
        break;
    }
    g.ConnectRate = comm_type == 0 && rate == 0
                        ? std::string("LOCAL ")
                        : dropfile::Fit(dropfile::TrimBlanks(line(3)), dropfile::kRateWidth);
    g.PortNumber = 0;
    g.LocalDisplay = -1;
    g.Door32Call = true;
    g.Door32Handle = HandleValue(line(2));
  });
}

}  // namespace tv
