#include "door/terminal_probe.h"

#include <charconv>
#include <string_view>

#include "door/call_info.h"
#include "door/caller_line.h"
#include "door/terminal_codes.h"
#include "platform/console.h"

namespace tv {

namespace {

// The zero-width space in UTF-8; a CP437 terminal shows three characters.
constexpr std::string_view kZeroWidth = "\xe2\x80\x8b";
// Longer than any terminal's screen in either direction.
constexpr int kFarCorner = 255;
// "CTerm" in the device-attributes answer of SyncTERM and its kin.
constexpr std::string_view kCtermAnswer = "=67;84;101;114;109";

struct Position {
  int row = 0;
  int column = 0;
};

int Number(std::string_view text) {
  int v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && p == text.data() + text.size() ? v : 0;
}

// "row;columnR": both from 1 up to the far corner, else nothing.
std::optional<Position> ReadPosition(std::string_view report) {
  const size_t semi = report.find(';');
  if (semi == std::string_view::npos) return {};
  const Position p{Number(report.substr(0, semi)),
                   Number(report.substr(semi + 1, report.size() - semi - 2))};
  if (p.row < 1 || p.row > kFarCorner || p.column < 1 || p.column > kFarCorner) return {};
  return p;
}

// Where the cursor went from column 1 over the zero-width space.
std::optional<bool> Utf8FromMove(int column) {
  if (column == 1 || column == 2) return true;
  if (column == 1 + static_cast<int>(kZeroWidth.size())) return false;
  return {};  // neither: no guess
}

bool IsCterm(std::string_view attributes) {
  if (attributes.size() <= kCtermAnswer.size() ||
      attributes.substr(0, kCtermAnswer.size()) != kCtermAnswer)
    return false;
  const char next = attributes[kCtermAnswer.size()];
  return next == ';' || next == 'c';
}

}  // namespace

Questions OpenQuestions(const CallInfo& call) {
  return {call.ScreenRows == 0, !call.EncodingKnown, !call.CtermKnown};
}

std::string QuestionsText(const Questions& asked) {
  const Terminal ansi(TerminalKind::kAnsi);
  const std::string ask_position = Terminal::Csi() + "6n";
  std::string out;
  if (asked.size || asked.encoding)
    out += Terminal::SaveCursor() + ansi.Cursor(kFarCorner, kFarCorner) + ask_position;
  if (asked.encoding)
    out += ansi.Cursor(kFarCorner, 1) + std::string(kZeroWidth) + ask_position +
           ansi.Cursor(kFarCorner, 1) + std::string(kZeroWidth.size(), ' ');
  if (asked.size || asked.encoding) out += Terminal::RestoreCursor();
  if (asked.cterm) out += Terminal::Csi() + "c";
  return out;
}

TerminalAnswers ReadAnswers(const Questions& asked, const std::vector<std::string>& reports) {
  TerminalAnswers a;
  int positions = 0;
  for (const std::string& r : reports) {
    if (r.empty()) continue;
    if (r.back() == 'c') {
      if (asked.cterm && !a.cterm) a.cterm = IsCterm(r);
      continue;
    }
    const std::optional<Position> p = ReadPosition(r);
    if (++positions == 1 && p) {
      a.rows = p->row;
      a.columns = p->column;
    } else if (positions == 2 && p && a.rows != 0 && asked.encoding) {
      a.utf8 = Utf8FromMove(p->column);
    }
  }
  return a;
}

bool AllAnswered(const Questions& asked, const std::vector<std::string>& reports) {
  size_t positions = 0;
  bool attributes = false;
  for (const std::string& r : reports) {
    if (!r.empty() && r.back() == 'c')
      attributes = true;
    else
      ++positions;
  }
  const size_t want = asked.encoding ? 2 : asked.size ? 1 : 0;
  return positions >= want && (attributes || !asked.cterm);
}

void TakeAnswers(CallInfo& call, const TerminalAnswers& answers) {
  if (call.ScreenRows == 0) call.ScreenRows = answers.rows;
  if (call.ScreenColumns == 0) call.ScreenColumns = answers.columns;
  if (!call.EncodingKnown && answers.utf8) {
    call.EncodingKnown = true;
    call.Utf8 = *answers.utf8;
  }
  if (!call.CtermKnown && answers.cterm) {
    call.CtermKnown = true;
    call.Cterm = *answers.cterm;
  }
}

bool ProbeWanted(const CallInfo& call) {
  if (call.NoProbe || call.IsLocal() || call.Ascii || call.Reader) return false;
  if (call.TerminalMode != TerminalKind::kAnsi && call.TerminalMode != TerminalKind::kNotChosen)
    return false;
  const Questions open = OpenQuestions(call);
  return open.size || open.encoding || open.cterm;
}

namespace {

// The reports that come within the wait, which ends once all are in.
std::vector<std::string> AwaitAnswers(CallerLine& line, const Questions& asked) {
  RemotePort& port = *line.port();
  Clock& clock = line.clock();
  const int64_t end = clock.MonotonicMs() + kAnswerWaitMs;
  std::vector<std::string> reports;
  for (;;) {
    for (std::string r = port.TakeReport(); !r.empty(); r = port.TakeReport())
      reports.push_back(std::move(r));
    if (AllAnswered(asked, reports)) break;
    const int64_t left = end - clock.MonotonicMs();
    if (left <= 0 || !port.LineUp()) break;
    if (line.console().WaitForInput(port.WaitFd(), left) != InputWait::kMaybeInput) break;
  }
  return reports;
}

}  // namespace

void ProbeTerminal(CallerLine& line, CallInfo& call) {
  RemotePort* port = line.port();
  if (!port) return;
  // Reports are told from keys from here to the end of the visit, so an
  // answer that comes after the wait is never read as a key.
  port->ExpectReports();
  // To the caller alone: the questions are no part of the screen, and the
  // local console's terminal would answer them itself.
  const Questions asked = OpenQuestions(call);
  port->Send(QuestionsText(asked));
  TakeAnswers(call, ReadAnswers(asked, AwaitAnswers(line, asked)));
  line.SetScreenRows(call.ScreenRows);
  line.SetCterm(call.Cterm);
}

}  // namespace tv
