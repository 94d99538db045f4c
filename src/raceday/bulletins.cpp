// The Top Fifteen bulletins for the BBS: ANSI and AVATAR files in their own
// codes whatever the caller uses, and a plain-text one.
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
#include "door/terminal_codes.h"
#include "platform/files.h"
#include "raceday/race_day_work.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr int kGreen = 2, kCyan = 3, kYellow = 6, kWhite = 7;
const std::string kCrLf = "\r\n";

std::string Blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

std::string Rule() {
  return std::string(1, '\xC6') + std::string(58, '\xCD') + std::string(1, '\xB5');
}

// Column of the leader line: (54 - length) / 2 - 1 to the nearest, at least 1.
int LeaderColumn(const std::string& name, const std::string& purse) {
  const double c = (54.0 - static_cast<double>(name.size() + purse.size())) / 2.0 - 1.0;
  return static_cast<int>(std::max<int64_t>(RoundHalfEven(c), 1));
}

int ListedPlayers(const PlayerBook& players) {
  return std::min({players.PlayerCount, static_cast<int>(players.Standings.size()), 15});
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

std::string CodedBulletin(RaceBook& book, PlayerBook& players, const Terminal& term) {
  auto color = [&term](int fg) { return term.Color(1, fg, 0, 0); };
  auto at = [&term](int row, int col) { return term.Cursor(row, col); };
  const std::string leader = TrimRight(book.RaceDay.LeaderName);
  const std::string& purse = book.RaceDay.LeaderPurseText;

  std::string t;
  t += term.EraseScreen() + kCrLf;
  // "TRO " at 15 to " Top Fifteen" ending at 36; the figure's "_" at 64.
  t += color(kGreen) + at(1, 15) + "TRO " + color(kYellow) + "TVA " + color(kGreen) + "NE" +
       color(kWhite) + " Top Fifteen" + Blanks(63 - 36) + color(kYellow) + "_" + kCrLf;
  t += color(kGreen) + at(2, 14) + "Last Month's Wealthiest Player:" + at(2, 63) + color(kYellow) +
       "( )" + kCrLf;
  t += at(3, LeaderColumn(leader, purse)) + color(kWhite) + leader + color(kGreen) + " with " +
       color(kWhite) + purse + kCrLf;
  t += color(kYellow) + at(4, 73) + "_" + color(kGreen) + at(5, 1) + Rule() + Blanks(11) +
       color(kYellow) + "( )" + kCrLf;
  const int listed = ListedPlayers(players);
  for (int i = 1; i <= 15; ++i) {
    const int row = 5 + i;
    if (i <= listed) {
      const StandingEntry& e = players.Standings[static_cast<size_t>(i - 1)];
      t += Blanks(7) + color(kGreen) + RightAligned(std::to_string(i), 3) + Blanks(2) +
           color(kCyan) + NameField(e.Name) + color(kYellow) + Blanks(2) + "$" +
           FormatMoney(e.Worth);
      if (const Piece* p = PieceOn(row)) t += color(kYellow) + at(p->row, p->column) + p->text;
    } else {
      t += Blanks(22) + color(kYellow) + "No Score here!" + NoScoreFigure(row);
    }
    t += kCrLf;
  }
  t += color(kYellow) + at(21, 65) + "_" + color(kYellow) + at(22, 64) + "( )" + at(22, 23) + kCrLf;
  t += term.Color(0, kWhite, 0, 0) + kCrLf;
  return t;
}

std::string PlainBulletin(RaceBook& book, PlayerBook& players) {
  const std::string leader = TrimRight(book.RaceDay.LeaderName);
  const std::string& purse = book.RaceDay.LeaderPurseText;
  std::string t;
  t += Blanks(15) + "TROTVANE Top Fifteen" + Blanks(63 - 35) + "_" + kCrLf;
  t += Blanks(14) + "Last Month's Wealthiest Player:" + Blanks(17) + "( )" + kCrLf;
  t += Blanks(LeaderColumn(leader, purse)) + leader + " with " + purse + kCrLf;
  t += Blanks(72) + "_" + kCrLf;
  t += Rule() + Blanks(11) + "( )" + kCrLf;
  const int listed = ListedPlayers(players);
  for (int i = 1; i <= 15; ++i) {
    const int row = 5 + i;
    if (i <= listed) {
      const StandingEntry& e = players.Standings[static_cast<size_t>(i - 1)];
      const std::string money = FormatMoney(e.Worth);
      const int l = static_cast<int>(money.size());
      t += Blanks(7) + RightAligned(std::to_string(i), 3) + Blanks(2) + NameField(e.Name) +
           Blanks(2) + "$" + money;
      switch (row) {
        case 7:
        case 16:
        case 19:
          t += Blanks(32 - l) + "_";
          break;
        case 8:
        case 17:
        case 20:
          t += Blanks(31 - l) + "( )";
          break;
        case 10:
          t += Blanks(24 - l) + "_";
          break;
        case 11:
          t += Blanks(23 - l) + "( )";
          break;
        case 14:
          t += Blanks(23 - l) + "_";
          break;
        case 15:
          t += Blanks(22 - l) + "( )";
          break;
        default:
          break;
      }
    } else {
      t += Blanks(22) + "No Score here!" + NoScoreFigure(row);
    }
    t += kCrLf;
  }
  t += Blanks(64) + "_" + kCrLf;
  t += Blanks(63) + "( )" + kCrLf;
  return t;
}

}  // namespace

std::string BulletinText(RaceBook& book, PlayerBook& players, int kind) {
  return kind == 0 ? PlainBulletin(book, players)
                   : CodedBulletin(book, players, Terminal(TerminalKindFromNumber(kind)));
}

std::vector<std::pair<std::string, std::string>> BulletinFiles(GameStore& store, RaceBook& book,
                                                               PlayerBook& players) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!store.Config.AnsiBulletinPath.empty())
    out.emplace_back(store.Config.AnsiBulletinPath, BulletinText(book, players, 1));
  if (!store.Config.AvatarBulletinPath.empty())
    out.emplace_back(store.Config.AvatarBulletinPath, BulletinText(book, players, 2));
  if (!store.Config.AsciiBulletinPath.empty())
    out.emplace_back(store.Config.AsciiBulletinPath, BulletinText(book, players, 0));
  return out;
}

void WriteBulletins(GameStore& store, RaceBook& book, PlayerBook& players) {
  const auto files = BulletinFiles(store, book, players);
  if (files.empty()) return;
  ExclusiveGameLock lock(store, files.front().first);
  // Plain references, not a structured binding: clang before 16 cannot
  // capture those in the lambda.
  for (const auto& file : files) WriteBulletinFile(store, file.first, file.second);
}

void WriteBulletinFile(GameStore& store, const std::string& path, const std::string& text) {
  OpenFileStep(store.trap, path);
  try {
    // A sysop often links the BBS's text folder to it: the link is kept.
    store.files.WriteWholeThroughLink(path, text);
  } catch (const GameError& e) {
    // The BBS's file, outside the game: a race day never stops for it.
    LogNotice(store, "Bulletin not written: " + path + ": " + ErrorText(e.number()) + " error #" +
                         NumberText(e.number()));
  }
}

}  // namespace tv
