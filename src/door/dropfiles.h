// The drop-file readers: who the caller is, the minutes left, the line rate,
// the port and the terminal mode, from whatever file the BBS wrote.
#pragma once

#include <span>
#include <string>

namespace tv {

struct CallInfo;
class CallerLine;
struct GameStore;

// One drop-file format: the key its file name holds (upper-cased), and the
// reader that takes the file's path as typed.
struct DropFileReader {
  const char* key;
  void (*read)(CallInfo& call, GameStore& store, const std::string& path);
};

// Every format the game reads, in the order the keys are tested. A new
// format is one more row here: the command line, the start-up and the
// fuzz target all take it from this table.
std::span<const DropFileReader> DropFileReaders();

// True when the file name of `tail` (its last component, in any letter
// case) holds a key of the table.
bool NamesDropFile(const std::string& tail);

// Step 20's drop-file tests: every reader whose key the file name of `tail`
// holds runs on it, in table order, the later one overwriting what the
// earlier set. True when any matched.
bool ReadDropFiles(CallInfo& call, GameStore& store, const std::string& tail);

void ReadPcboardSys(CallInfo& call, GameStore& store, const std::string& path);
void ReadDoorSys(CallInfo& call, GameStore& store, const std::string& path);
void ReadDorinfo(CallInfo& call, GameStore& store, const std::string& path);
void ReadCallinfo(CallInfo& call, GameStore& store, const std::string& path);
void ReadLastUser(CallInfo& call, GameStore& store, const std::string& path);
void ReadDropfileKeywords(CallInfo& call, GameStore& store, const std::string& path);
void ReadDoor32Sys(CallInfo& call, GameStore& store, const std::string& path);
void ReadBbsdevDrp(CallInfo& call, GameStore& store, const std::string& path);

// The local login: asks for the name on the local keyboard, echoing it in
// the colours `foreground` on `background`, and gives `minutes`.
void LocalLogin(CallInfo& call, CallerLine& line, int foreground, int background, int minutes);

// Capitalises a name by the game's rules.
std::string NameCase(const std::string& name);

}  // namespace tv
