// The drop-file readers: who the caller is, the minutes left, the line rate,
// the port and the terminal mode, from whatever file the BBS wrote.
#pragma once

#include <string>

namespace tv {

struct Game;

// Step 20's drop-file tests on g.CommandTail, in table order; every reader
// whose key matches runs on g.DropFilePath. True when any matched.
bool ReadDropFiles(Game& g);

void ReadPcboardSys(Game& g, const std::string& path);
void ReadDoorSys(Game& g, const std::string& path);
void ReadDorinfo(Game& g, const std::string& path);
void ReadCallinfo(Game& g, const std::string& path);
void ReadLastUser(Game& g, const std::string& path);
void ReadDropfileKeywords(Game& g, const std::string& path);
void ReadDoor32Sys(Game& g, const std::string& path);

// The local login: asks for the name on the local keyboard, echoing it in
// the colours `foreground` on `background`, and gives `minutes`.
void LocalLogin(Game& g, int foreground, int background, int minutes);

// Capitalises a name by the game's rules.
std::string NameCase(const std::string& name);

}  // namespace tv
