// What the command line's switches and the drop file (or the local login)
// say about the call: read once at start-up, then only read.
#pragma once

#include <cstdint>
#include <string>

#include "base/formats.h"
#include "door/terminal_codes.h"

namespace tv {

struct CallInfo {
  // The command line's switches.
  bool Utf8 = false;             // --utf8: the caller's output as UTF-8
  bool RawCp437Console = false;  // --cp437: raw bytes on the local console
  int IdleMinutes = 10;          // --idle=MINUTES: the inactivity limit, 0 off
  bool ConsoleCopy = false;      // --console: the local copy beside a handed socket
  // --ascii, or a drop file or the terminal telling of plain ASCII: nothing
  // above 0x7F is sent. --reader: a screen reader's lines of text.
  bool Ascii = false;
  bool Reader = false;
  bool NoProbe = false;  // --noprobe: the terminal is not asked what it is
  bool Quiet = false;    // --quiet: no music

  // What the drop file (or the terminal's answers) tell of the caller's
  // terminal; 0 or false while nothing did.
  int ScreenColumns = 0;
  int ScreenRows = 0;
  bool EncodingKnown = false;  // Utf8 says which: given by a switch, a file or an answer
  bool Cterm = false;          // a CTerm-compatible terminal (it plays ANSI music)
  bool CtermKnown = false;     // Cterm says which: the drop file or an answer told

  // Call values.
  std::string CallerName = std::string(NameWidth, ' ');
  std::string CallerFirstName;
  std::string CallerLastName;
  std::string ConnectRate = std::string(kRateWidth, ' ');  // blank until the drop file is read
  int16_t PortNumber = 0;
  int16_t MinutesLeft = 0;
  TerminalKind TerminalMode = TerminalKind::kNotChosen;
  int16_t LocalDisplay = -1;  // -1: mirror output on the local screen
  bool Door32Call = false;    // the drop file was DOOR32.SYS
  int Door32Handle = -1;      // its line 2: a socket descriptor, or not
  int Door32CommType = 0;     // its line 1: 0 local, 1 serial, 2 telnet
  bool DropFileRead = false;  // a drop file gave these values (a later one goes over them)

  bool IsLocal() const { return ConnectRate == "LOCAL "; }
};

}  // namespace tv
