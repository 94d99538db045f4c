// The program-wide state of one visit: the shared values that start-up
// establishes and every routine reads, and the platform it runs on. One Game
// exists per process (tests make their own with fakes).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/random.h"
#include "data/records.h"
#include "platform/remote_port.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tv {

struct Platform {
  Clock& clock;
  Console& console;
  FileSystem& files;
};

struct Game {
  explicit Game(Platform p) : clock(p.clock), console(p.console), files(p.files) {}

  Clock& clock;
  Console& console;
  FileSystem& files;

  // Error trap state.
  int16_t StepNumber = 0;
  std::string LastFileName;
  int16_t RetryCount = 0;
  bool InTrap = false;

  // Command line.
  std::vector<std::string> Args;  // argv[1..]
  std::string CommandTail;        // upper-cased, switches removed
  std::string CommandTailAsTyped; // letter case kept
  std::string DropFilePath;       // opened as typed, full length

  // Call values (drop file or local login).
  std::string CallerName = std::string(NameWidth, ' ');
  std::string CallerFirstName;
  std::string CallerLastName;
  std::string ConnectRate = "LOCAL ";
  int16_t PortNumber = 0;
  int16_t MinutesLeft = 0;
  int16_t TerminalMode = 0;   // 0 not chosen, 1 ANSI, 2 or 5 AVATAR
  int16_t LocalDisplay = -1;  // -1: mirror output on the local screen
  bool IsLocal() const { return ConnectRate == "LOCAL "; }

  // Port.
  int16_t UseFossil = 0;     // until the port section says "fossil"
  bool Door32Call = false;   // the drop file was DOOR32.SYS
  int Door32Handle = -1;     // its line 2: a socket descriptor, or not
  std::unique_ptr<RemotePort> Port;  // null in a local visit

  // Control texts (set for the terminal mode once it is known).
  std::string Csi = "\x1b[";
  std::string CrLf = "\r\n";
  std::string EraseLeft;
  std::string CursorLeft;
  std::string ClearEol;
  std::string ClearScreen;

  // Output and input.
  std::string OutText;
  std::string KeyIn;
  std::string MinuteMarker;  // two digits
  int FirstMenuVisit = 0;
  bool ScreenUntouched = false;

  // Game data.
  GameConfig Config;
  int HorseCount = 0;
  int RaceCount = RaceCountConst;
  std::vector<HorseRecord> Horses;    // [1..HorseCount]
  std::vector<JockeyRecord> Jockeys;  // [1..JockeyCount]
  std::vector<float> WinRatio;        // [1..HorseCount], after ranking
  std::vector<int> RankTag;           // [1..HorseCount]
  std::array<int, 6> GateColour{0, 4, 2, 6, 1, 5};
  RaceDaySetup RaceDay;
  int TodayMMDD = 0;
  int SeedIndex = 1;
  Random Rng;

  // Players.
  PlayerRecord Player;
  int MyRecordNumber = 0;
  int PlayerCount = 0;
  std::vector<StandingEntry> Standings;  // [0..PlayerCount-1], sorted
  int ActiveCount = 0;
};

}  // namespace tv
