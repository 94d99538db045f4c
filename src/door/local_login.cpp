// The local login: a game on the sysop's own keyboard, without drop file.
#include <algorithm>
#include <string>

#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/dropfile_text.h"
#include "door/dropfiles.h"

namespace tv {

namespace {
constexpr int kBrightWhite = 15;
constexpr int kBlack = 0;
}  // namespace

void LocalLogin(CallInfo& call, CallerLine& line, int foreground, int background, int minutes) {
  std::string name;
  for (;;) {
    line.console().WriteColored("Enter your FIRST and LAST names: ", kBrightWhite, kBlack);
    // Sets the colour the typed name is echoed in.
    line.console().WriteColored("", foreground, background);
    // Leading blanks and control bytes are dropped: a name of blanks only
    // would make a player record without a name.
    name = dropfile::CleanName(line.GetLocalLine(NameWidth));
    const size_t start = name.find_first_not_of(' ');
    if (start != std::string::npos) {
      name = TrimRight(name.substr(start));
      break;
    }
    line.console().WriteColored("\r\nYou must input something!\r\n\r\n", kBrightWhite, kBlack);
  }
  name.resize(std::min(name.size(), static_cast<size_t>(NameWidth)));
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) {
    call.CallerFirstName = Fit(NameCase(name.substr(0, blank)), kFirstNameWidth);
    call.CallerName = Fit(NameCase(name), NameWidth);
  } else {
    call.CallerFirstName = Fit(NameCase(name), kFirstNameWidth);
    call.CallerName = Fit(call.CallerFirstName, NameWidth);
  }
  dropfile::SetLastName(call);
  call.ConnectRate = "LOCAL ";
  call.MinutesLeft = static_cast<int16_t>(minutes);
  call.TerminalMode = TerminalKind::kAnsi;
  call.LocalDisplay = -1;
}

}  // namespace tv
