// The Top Fifteen bulletins for the BBS: ANSI and AVATAR files in their own
// codes whatever the caller uses, and a plain-text one; one drawing for the
// codes, rendered by each terminal's sink.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/screen_sink.h"
#include "door/terminal_codes.h"
#include "platform/files.h"
#include "raceday/race_day_work.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr int kGreen = 2, kCyan = 3, kYellow = 6, kWhite = 7;

std::string Blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

std::string Rule() {
  return std::string(1, '\xC6') + std::string(58, '\xCD') + std::string(1, '\xB5');
}

// Column of the leader line: (54 - length) / 2 - 1 to the nearest, at least 1.
int LeaderColumn(const std::string& name, const std::string& purse) {
  const double c = (54.0 - static_cast<double>(name.size() + purse.size())) / 2.0 - 1.0;
  return static_cast<int>(std::max<int64_t>(RoundHalfEven(c), 1));
}

// The figure piece of screen row `row` on a player line: position and text.
struct Piece {
  int row, column;
  const char* text;
};
constexpr Piece kPieces[] = {{7, 73, "_"},  {8, 72, "( )"},  {10, 65, "_"}, {11, 64, "( )"},
                             {14, 64, "_"}, {15, 63, "( )"}, {16, 73, "_"}, {17, 72, "( )"},
                             {19, 73, "_"}, {20, 72, "( )"}};

const Piece* PieceOn(int row) {
  for (const Piece& p : kPieces)
    if (p.row == row) return &p;
  return nullptr;
}

// On a "No Score here!" line the figure follows the text after these blanks.
std::string NoScoreFigure(int row) {
  switch (row) {
    case 10:
    case 14:
      return Blanks(28) + "_";
    case 11:
    case 15:
      return Blanks(27) + "( )";
    case 7:
    case 16:
    case 19:
      return Blanks(35) + "_";
    case 8:
    case 17:
    case 20:
      return Blanks(34) + "( )";
    default:
      return {};
  }
}

// On a plain player line the figure follows the purse of `money_length`
// characters.
std::string PlainFigure(int row, int money_length) {
  switch (row) {
    case 7:
    case 16:
    case 19:
      return Blanks(32 - money_length) + "_";
    case 8:
    case 17:
    case 20:
      return Blanks(31 - money_length) + "( )";
    case 10:
      return Blanks(24 - money_length) + "_";
    case 11:
      return Blanks(23 - money_length) + "( )";
    case 14:
      return Blanks(23 - money_length) + "_";
    case 15:
      return Blanks(22 - money_length) + "( )";
    default:
      return {};
  }
}

}  // namespace

// For terminals with codes: every piece placed and coloured.
void DrawTopFifteen(const TopFifteen& top, ScreenSink& out) {
  auto bright = [&out](int fg) -> ScreenSink& { return out.Color(1, fg, 0, 0); };
  out.ClearScreen().LineEnd();
  // "TRO " at 15 to " Top Fifteen" ending at 36; the figure's "_" at 64.
  bright(kGreen).At(1, 15).Text("TRO ");
  bright(kYellow).Text("TVA ");
  bright(kGreen).Text("NE");
  bright(kWhite).Text(" Top Fifteen").Text(Blanks(63 - 36));
  bright(kYellow).Text("_").LineEnd();
  bright(kGreen).At(2, 14).Text("Last Month's Wealthiest Player:").At(2, 63);
  bright(kYellow).Text("( )").LineEnd();
  out.At(3, LeaderColumn(top.leader, top.purse));
  bright(kWhite).Text(top.leader);
  bright(kGreen).Text(" with ");
  bright(kWhite).Text(top.purse).LineEnd();
  bright(kYellow).At(4, 73).Text("_");
  bright(kGreen).At(5, 1).Text(Rule()).Text(Blanks(11));
  bright(kYellow).Text("( )").LineEnd();
  for (int i = 1; i <= 15; ++i) {
    const int row = 5 + i;
    if (i <= static_cast<int>(top.players.size())) {
      const StandingEntry& e = top.players[static_cast<size_t>(i - 1)];
      out.Text(Blanks(7));
      bright(kGreen).Text(RightAligned(std::to_string(i), 3)).Text(Blanks(2));
      bright(kCyan).Text(NameField(e.Name));
      bright(kYellow).Text(Blanks(2)).Text("$").Text(FormatMoney(e.Worth));
      if (const Piece* p = PieceOn(row)) bright(kYellow).At(p->row, p->column).Text(p->text);
    } else {
      out.Text(Blanks(22));
      bright(kYellow).Text("No Score here!").Text(NoScoreFigure(row));
    }
    out.LineEnd();
  }
  bright(kYellow).At(21, 65).Text("_");
  bright(kYellow).At(22, 64).Text("( )").At(22, 23).LineEnd();
  out.Color(0, kWhite, 0, 0).LineEnd();
}

// For a plain-text file: the same page with its places as blanks.
void DrawPlainTopFifteen(const TopFifteen& top, ScreenSink& out) {
  out.Text(Blanks(15)).Text("TROTVANE Top Fifteen").Text(Blanks(63 - 35)).Text("_").LineEnd();
  out.Text(Blanks(14)).Text("Last Month's Wealthiest Player:").Text(Blanks(17)).Text("( )");
  out.LineEnd();
  out.Text(Blanks(LeaderColumn(top.leader, top.purse))).Text(top.leader).Text(" with ");
  out.Text(top.purse).LineEnd();
  out.Text(Blanks(72)).Text("_").LineEnd();
  out.Text(Rule()).Text(Blanks(11)).Text("( )").LineEnd();
  for (int i = 1; i <= 15; ++i) {
    const int row = 5 + i;
    if (i <= static_cast<int>(top.players.size())) {
      const StandingEntry& e = top.players[static_cast<size_t>(i - 1)];
      const std::string money = FormatMoney(e.Worth);
      out.Text(Blanks(7)).Text(RightAligned(std::to_string(i), 3)).Text(Blanks(2));
      out.Text(NameField(e.Name)).Text(Blanks(2)).Text("$").Text(money);
      out.Text(PlainFigure(row, static_cast<int>(money.size())));
    } else {
      out.Text(Blanks(22)).Text("No Score here!").Text(NoScoreFigure(row));
    }
    out.LineEnd();
  }
  out.Text(Blanks(64)).Text("_").LineEnd();
  out.Text(Blanks(63)).Text("( )").LineEnd();
}

TopFifteen TopFifteenOf(const RaceBook& book, const PlayerBook& players) {
  TopFifteen top;
  top.leader = TrimRight(book.RaceDay.LeaderName);
  top.purse = book.RaceDay.LeaderPurseText;
  const int listed =
      std::min({players.PlayerCount, static_cast<int>(players.Standings.size()), 15});
  top.players.assign(players.Standings.begin(), players.Standings.begin() + listed);
  return top;
}

std::string BulletinText(const RaceBook& book, const PlayerBook& players, TerminalKind kind) {
  const TopFifteen top = TopFifteenOf(book, players);
  if (kind == TerminalKind::kAnsi || kind == TerminalKind::kAvatar) {
    TerminalText out{Terminal(kind)};
    DrawTopFifteen(top, out);
    return out.text();
  }
  PlainText out;
  DrawPlainTopFifteen(top, out);
  return out.text();
}

std::vector<std::pair<std::string, std::string>> BulletinFiles(GameStore& store, RaceBook& book,
                                                               PlayerBook& players) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!store.Config.AnsiBulletinPath.empty())
    out.emplace_back(store.Config.AnsiBulletinPath,
                     BulletinText(book, players, TerminalKind::kAnsi));
  if (!store.Config.AvatarBulletinPath.empty())
    out.emplace_back(store.Config.AvatarBulletinPath,
                     BulletinText(book, players, TerminalKind::kAvatar));
  if (!store.Config.AsciiBulletinPath.empty())
    out.emplace_back(store.Config.AsciiBulletinPath,
                     BulletinText(book, players, TerminalKind::kNoCodes));
  return out;
}

void WriteBulletins(GameStore& store, RaceBook& book, PlayerBook& players) {
  const auto files = BulletinFiles(store, book, players);
  if (files.empty()) return;
  ExclusiveGameLock lock(store, files.front().first);
  // Plain references, not a structured binding: clang before 16 cannot
  // capture those in the lambda.
  for (const auto& file : files) WriteBulletinFile(store, book, file.first, file.second);
}

void WriteBulletinFile(GameStore& store, RaceBook& book, const std::string& path,
                       const std::string& text) {
  OpenFileStep(store.trap, path);
  try {
    // A sysop often links the BBS's text folder to it: the link is kept.
    store.files.WriteWholeThroughLink(path, text);
  } catch (const GameError& e) {
    // The BBS's file, outside the game: a race day never stops for it.
    book.BulletinsNotWritten.push_back(path);
    LogNotice(store, "Bulletin not written: " + path + ": " + ErrorText(e.number()) + " error #" +
                         NumberText(e.number()));
  }
}

}  // namespace tv
