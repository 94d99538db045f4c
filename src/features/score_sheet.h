// Shared by the score sheet and the horse rankings.
#pragma once

namespace tv {

struct CallerLine;

// The "[C]ontinue or [q]uit" prompt at the foot of a long list, and its
// key (minutes not refreshed: the list hides them). True when the caller
// quit.
bool AskContinueOrQuit(CallerLine& line);

}  // namespace tv
