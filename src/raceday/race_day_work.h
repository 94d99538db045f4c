// The pieces of a race day and a month end, computed in memory so that the
// files can be replaced in a safe order (run_race_day.cpp): the texts of
// the bulletins and the month-end listing, the month end on whole records,
// and the exclusive lock a race day holds. The race rules themselves are
// in race_rules.h.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/records.h"
#include "door/terminal_codes.h"

namespace tv {

struct CallInfo;
struct GameStore;
struct RaceBook;
struct PlayerBook;

// A bulletin's text in the codes of `kind`; plain text for a terminal
// without codes.
std::string BulletinText(const RaceBook& book, const PlayerBook& players, TerminalKind kind);
// Writes one bulletin; one that cannot be written is noted in the error
// log, added to book.BulletinsNotWritten and skipped.
void WriteBulletinFile(GameStore& store, RaceBook& book, const std::string& path,
                       const std::string& text);
// (path, text) of every bulletin whose path is set.
std::vector<std::pair<std::string, std::string>> BulletinFiles(GameStore& store, RaceBook& book,
                                                               PlayerBook& players);

// tvfinal.txt for the (paid) whole 128-byte records, dated `date`: its
// head, and one line for each record appended as the records come.
std::string FinalListing(const std::string& date, std::string_view records);
std::string ListingHead(const std::string& date);
void AppendListingLine(std::string& listing, std::string_view rec);
// A kept record made ready for the new month: the purse back to $500, no
// open bets, not active (the last bets stay).
void StartNewMonth(PlayerRecord& p);
// The records that stay after the month end, reset for the new month, in
// place on whole 128-byte records (the kept ones moved forward); sets
// MyRecordNumber, PlayerCount, Standings and ActiveCount for the caller.
void MonthEndInPlace(const CallInfo& call, PlayerBook& players, std::string& records);
// Zeroes every horse's wins and races (the first race day of a year).
void ResetHorseYear(RaceBook& book);

// The exclusive game lock for a scope, taken under the error trap so that
// another node holding it is retried, not fatal at once. `file` names what
// is about to be written, for the log.
class ExclusiveGameLock {
 public:
  ExclusiveGameLock(GameStore& store, const std::string& file);
  ~ExclusiveGameLock();
  ExclusiveGameLock(const ExclusiveGameLock&) = delete;
  ExclusiveGameLock& operator=(const ExclusiveGameLock&) = delete;

 private:
  GameStore& store_;
};

}  // namespace tv
