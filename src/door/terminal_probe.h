// Asking the caller's terminal, at the start of a visit, what the drop file
// and the switches left open: its screen size, whether it shows UTF-8 and
// whether it is CTerm-compatible (it plays ANSI music).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tv {

struct CallInfo;
class CallerLine;

// What is left open, and so asked: the size (the drop file gave no rows),
// the encoding (no switch nor file said), CTerm or not.
struct Questions {
  bool size = false;
  bool encoding = false;
  bool cterm = false;
};
Questions OpenQuestions(const CallInfo& call);

// The questions, in one write: the cursor saved and sent to row and column
// 255 (it stops at the bottom-right corner) and its position asked; for the
// encoding, a zero-width space written at the start of that row and the
// position asked again (a terminal that reads UTF-8 does not move, or moves
// one column, one that shows CP437 moves three) and those columns blanked;
// the cursor put back; then the device attributes asked. Raw bytes: the
// line's UTF-8 output is not on yet when they go.
std::string QuestionsText(const Questions& asked);
// How long the game waits for the answers, once per visit.
inline constexpr int kAnswerWaitMs = 500;

// What the answers told; nothing where a question got no (usable) answer.
struct TerminalAnswers {
  int rows = 0;  // 0: not known
  int columns = 0;
  std::optional<bool> utf8;
  std::optional<bool> cterm;
};
// The terminal's reports in the order they came ("25;80R", "25;1R",
// "?1;2c"): the first position is the screen's size, the second the one
// after the zero-width space, a device-attributes answer says CTerm or not.
TerminalAnswers ReadAnswers(const Questions& asked, const std::vector<std::string>& reports);
// True once every question asked has its answer (the wait can end).
bool AllAnswered(const Questions& asked, const std::vector<std::string>& reports);
// Each answer taken where the drop file and the switches said nothing.
void TakeAnswers(CallInfo& call, const TerminalAnswers& answers);

// True when the terminal may be asked: a remote call that speaks ANSI or
// has not said (an AVATAR or plain terminal would show the questions), not
// for plain ASCII or a screen reader, not with --noprobe, and only while
// something is left open.
bool ProbeWanted(const CallInfo& call);
// Asks, waits at most kAnswerWaitMs (less once the last answer is in) and
// takes what came, on the call and on the line. Keys the caller types
// meanwhile stay, in order, for the game.
void ProbeTerminal(CallerLine& line, CallInfo& call);

}  // namespace tv
