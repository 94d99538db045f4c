// The close of a monthly contest: the purse listing, the players kept for
// the new month (those who bet on the closing race day, and the caller),
// and at the first race day of a year the horses' new season.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/money_date.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/call_info.h"
#include "raceday/race_day_work.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

bool BetOnLastRaceDay(const PlayerRecord& p) {
  for (int r = 1; r <= RaceCountConst; ++r)
    if (p.LastBetAmount[r] > 0) return true;
  return false;
}

// One record through the month end: whether it stays (it bet on the closing
// race day, or it is the caller's), and its new month. The caller's first
// record is the one the caller plays on.
bool CloseMonthFor(bool is_caller, PlayerBook& players, PlayerRecord& p, int kept_before) {
  is_caller = is_caller && players.SignedIn;
  if (!BetOnLastRaceDay(p) && !is_caller) return false;
  StartNewMonth(p);
  if (is_caller && players.MyRecordNumber == 0) {
    p.ActiveFlag = 1;
    players.MyRecordNumber = kept_before + 1;
    players.Player = p;
    players.Standings.push_back({p.Name, 500});
    players.ActiveCount = 1;
  }
  return true;
}

}  // namespace

std::string ListingHead(const std::string& date) {
  const std::string crlf = "\r\n";
  return std::string(24, ' ') + "T R O T V A N E" + crlf + crlf + std::string(15, ' ') +
         "Player Purse Listing For Month Ending " + date + crlf + crlf;
}

void AppendListingLine(std::string& t, std::string_view rec) {
  // Twenty blanks, the name filled out with dots to 26, the purse.
  const std::string_view name_field = RecordName(rec);
  const size_t end = name_field.find_last_not_of(' ');
  const std::string_view name =
      end == std::string_view::npos ? std::string_view() : name_field.substr(0, end + 1);
  // Built in one buffer and appended once: one line for every player.
  static_assert(NameWidth <= 26);
  char line[20 + 26 + 2 + kMoneyTextMax + 2];
  char* p = std::fill_n(line, 20, ' ');
  p = std::copy(name.begin(), name.end(), p);
  if (name.size() < 26) p = std::fill_n(p, 26 - name.size(), '.');
  *p++ = ' ';
  *p++ = '$';
  p = PutMoney(p, RecordPurse(rec));
  *p++ = '\r';
  *p++ = '\n';
  t.append(line, static_cast<size_t>(p - line));
}

void StartNewMonth(PlayerRecord& p) {
  p.Signature = {240, 253};
  p.Purse = 500;
  for (int r = 1; r <= RaceCountConst; ++r) p.BetAmount[r] = p.BetHorse[r] = 0;
  p.ActiveFlag = 0;
}

std::string FinalListing(const std::string& date, std::string_view records) {
  std::string t = ListingHead(date);
  t.reserve(t.size() + records.size() / PlayerRecordSize * 64);
  for (size_t at = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize) {
    AppendListingLine(t, records.substr(at, PlayerRecordSize));
  }
  return t;
}

void MonthEndInPlace(const CallInfo& call, PlayerBook& players, std::string& records) {
  // The caller's name field, compared byte for byte (no text is made for
  // each record).
  const std::string field = ExactNameField(TrimRight(call.CallerName));
  players.Standings.clear();
  players.StandingsDue = StandingsSource::kTable;  // the caller alone
  players.ActiveCount = 0;
  players.MyRecordNumber = 0;
  // The records that stay move forward over those that go.
  size_t kept = 0;
  PlayerRecord p;
  for (size_t at = 0; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize) {
    const std::string_view rec = std::string_view(records).substr(at, PlayerRecordSize);
    const bool is_caller = RecordName(rec) == field;
    if (!is_caller && !BetOnLastRaceDay(rec)) continue;
    DecodePlayerInto(rec, p);
    if (!CloseMonthFor(is_caller, players, p, static_cast<int>(kept))) continue;
    EncodePlayerAt(records, kept * PlayerRecordSize, p);
    ++kept;
  }
  records.resize(kept * PlayerRecordSize);
  players.PlayerCount = static_cast<int>(kept);
}

void ResetHorseYear(RaceBook& book) {
  for (size_t i = 1; i < book.Horses.size(); ++i) book.Horses[i].Wins = book.Horses[i].Races = 0;
}

// On its own (the race day folds the same steps into its one journalled
// write): the listing first, then the player file in one replacement, then
// the horses, so that a stop part-way never loses a purse.
void MonthEndRollover(const CallInfo& call, GameStore& store, RaceBook& book, PlayerBook& players) {
  ExclusiveGameLock lock(store, kPlayerFile);
  PlayerImage image = ReadPlayerImage(store);
  const std::string listing = FinalListing(store.clock.DateText(), image.data);
  store.WithFile("tvfinal.txt", [&] { store.files.WriteWhole("tvfinal.txt", listing); });
  MonthEndInPlace(call, players, image.data);
  WritePlayerImage(store, image);
  if (book.RaceDay.MonthEndFlag == 1) {
    ResetHorseYear(book);
    SaveHorses(store, book);
  }
}

}  // namespace tv
