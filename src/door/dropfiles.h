// The drop-file readers: who the caller is, the minutes left, the line rate,
// the port and the terminal mode, from whatever file the BBS wrote.
#pragma once

#include <string>

namespace tv {

struct CallInfo;
struct CallerLine;
struct GameStore;

// Step 20's drop-file tests on call.CommandTail, in table order; every reader
// whose key matches runs on call.DropFilePath. True when any matched.
bool ReadDropFiles(CallInfo& call, GameStore& store);

void ReadPcboardSys(CallInfo& call, GameStore& store, const std::string& path);
void ReadDoorSys(CallInfo& call, GameStore& store, const std::string& path);
void ReadDorinfo(CallInfo& call, GameStore& store, const std::string& path);
void ReadCallinfo(CallInfo& call, GameStore& store, const std::string& path);
void ReadLastUser(CallInfo& call, GameStore& store, const std::string& path);
void ReadDropfileKeywords(CallInfo& call, GameStore& store, const std::string& path);
void ReadDoor32Sys(CallInfo& call, GameStore& store, const std::string& path);

// The local login: asks for the name on the local keyboard, echoing it in
// the colours `foreground` on `background`, and gives `minutes`.
void LocalLogin(CallInfo& call, CallerLine& line, int foreground, int background, int minutes);

// Capitalises a name by the game's rules.
std::string NameCase(const std::string& name);

}  // namespace tv
