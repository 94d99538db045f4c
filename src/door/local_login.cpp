// The local login: a game on the sysop's own keyboard, without drop file.
#include <algorithm>
#include <string>

#include "control/game.h"
#include "door/dropfile_text.h"
#include "door/dropfiles.h"

namespace tv {

namespace {
constexpr int kBrightWhite = 15;
constexpr int kBlack = 0;
}  // namespace

void LocalLogin(Game& g, int foreground, int background, int minutes) {
  std::string name;
  for (;;) {
    g.console.WriteColored("Enter your FIRST and LAST names: ", kBrightWhite, kBlack);
    // Sets the colour the typed name is echoed in.
    g.console.WriteColored("", foreground, background);
    // Leading blanks and control bytes are dropped: a name of blanks only
    // would make a player record without a name.
    name = dropfile::CleanName(g.console.ReadLine(NameWidth));
    const size_t start = name.find_first_not_of(' ');
    if (start != std::string::npos) {
      name = dropfile::TrimTrailingBlanks(name.substr(start));
      break;
    }
    g.console.WriteColored("\r\nYou must input something!\r\n\r\n", kBrightWhite, kBlack);
  }
  name.resize(std::min(name.size(), static_cast<size_t>(NameWidth)));
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) {
    g.CallerFirstName = dropfile::Fit(NameCase(name.substr(0, blank)), dropfile::kFirstNameWidth);
    g.CallerName = dropfile::Fit(NameCase(name), NameWidth);
  } else {
    g.CallerFirstName = dropfile::Fit(NameCase(name), dropfile::kFirstNameWidth);
    g.CallerName = dropfile::Fit(g.CallerFirstName, NameWidth);
  }
  dropfile::SetLastName(g);
  g.ConnectRate = "LOCAL ";
  g.MinutesLeft = static_cast<int16_t>(minutes);
  g.TerminalMode = 1;
  g.LocalDisplay = -1;
}

}  // namespace tv
