// How every routine talks to the caller: sending text, waiting for keys
// (where the caller's minutes are counted), and the screen-area helpers.
#pragma once

#include <string>

namespace tv {

struct Game;

// Sends g.OutText unchanged: to the remote caller unless the visit is local,
// then to the local console when LocalDisplay is -1.
void SendToCaller(Game& g);
// OutText = text, then SendToCaller.
void Send(Game& g, const std::string& text);

// Waits for one key (local keyboard first, then the caller's line) into
// g.KeyIn, upper-cased. Counts minutes; at time up shows the message and
// ends the visit through ReturnToBoard (never returns then).
void GetKey(Game& g, bool refresh_minutes);
// A key from the local keyboard only, upper-cased, for the sysop dialogs.
void GetLocalKey(Game& g);

void ClearRows(Game& g, int first_row);
void ClearWorkArea(Game& g);
void ClearLowerArea(Game& g);
void ShowMinutesLeft(Game& g);
void ShowStatusLine(Game& g);

// The farewell, then the end of the visit (throws EndVisit).
[[noreturn]] void ReturnToBoard(Game& g);
// The closing steps every end of a visit runs (called from main).
void ClosingSteps(Game& g);

// Upper-cases a key text (ASCII letters only).
std::string UpperKey(std::string key);

}  // namespace tv
