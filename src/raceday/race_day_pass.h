// The race day's one pass over the player file, in chunks: every record
// read once and paid (or, at a replay that finds the payouts on file, any
// stake placed since refunded), taken into what the journal keeps of the
// players (their fingerprints before and after), the Top Fifteen and the
// active count, listed for a month end's tvfinal.txt and closed for the
// new month, the caller placed, and written to the replacement file as it
// comes. It holds a chunk and fifteen names, not the players: only the web
// pages, when a web directory is set, keep the paid records whole (they
// list everyone). Nothing is in place until the Commits, which
// run_race_day.cpp makes after its journal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/game_files.h"
#include "data/records.h"
#include "platform/files.h"
#include "raceday/race_rules.h"

namespace tv {

struct GameStore;

enum class PassWork { kPay, kRefund };

struct RaceDayPassPlan {
  PassWork work = PassWork::kPay;
  const RaceDayResults* results = nullptr;   // what kPay pays on
  bool month_end = false;                    // kPay: the month closes
  std::string listing_date;                  // tvfinal.txt's
  bool signed_in = false;                    // a caller to place
  std::string caller_name;                   // blanks cut
  int known = 0;                             // the caller's record as the sign-in found it
  bool keep_paid = false;                    // the paid records kept whole (the web pages)
  PrintKind print_kind = PrintKind::kWords;  // of the fingerprints taken
};

struct RaceDayPassResult {
  PlayerFileState file;  // the file read
  uint64_t print_before = 0;
  int64_t count_after = 0;  // the records the fingerprint after takes
  uint64_t print_after = 0;
  std::vector<StandingEntry> top;  // the first fifteen by paid purse
  int active = 0;                  // active records, as paid
  bool refunded = false;           // kRefund: a stake went back
  // The caller: the record in the new file (0: none), as placed; whether
  // the placing changed it, and whether it is a new one at the end.
  int caller_at = 0;
  PlayerRecord caller;
  bool caller_changed = false;
  bool caller_new = false;
  int64_t written = 0;  // records of the new file
  std::string paid;     // keep_paid: every record as paid
};

class RaceDayPass {
 public:
  RaceDayPass(GameStore& store, RaceDayPassPlan plan);
  ~RaceDayPass();
  RaceDayPass(const RaceDayPass&) = delete;
  RaceDayPass& operator=(const RaceDayPass&) = delete;

  // Under the exclusive lock: the file read, the new one and a month end's
  // listing written to their temporary files.
  void Run();
  const RaceDayPassResult& result() const { return r_; }
  void CommitListing();  // tvfinal.txt in place
  void CommitPlayers();  // the player file in place, the redo slot gone

 private:
  void FindKnownCaller();
  void Chunk(std::string& chunk, int64_t first);
  void Gather(std::string_view rec);
  void CloseMonth(std::string& chunk, size_t at, size_t& kept);
  void Place(std::string& chunk, size_t at, int64_t n);
  void AppendCallerIfMissing();

  GameStore& store_;
  const RaceDayPassPlan plan_;
  const std::string field_;  // the caller's name field ("" when none can hold it)
  const PayTable pay_;       // kPay: what the races pay
  int target_ = 0;           // the caller's record, known before the pass
  bool search_ = false;      // not known: the first record of the name
  RaceDayPassResult r_;
  LastBetFingerprint before_, after_;
  PlayerRecord scratch_;
  std::string listing_text_;
  std::unique_ptr<PlayerFileRewrite> out_;
  std::unique_ptr<WholeFileWriter> listing_;
};

// The caller's record placed without reading every record: at the record
// the sign-in found (unless a month end since moved it), else the first of
// the name, else a new one at the end; marked active. Inside an operation
// on the player file holding the exclusive lock.
struct CallerPlace {
  int at = 0;
  PlayerRecord record;
  bool changed = false;  // to be written
  int64_t count = 0;     // records, the new one counted
};
CallerPlace PlaceCallerInFile(GameStore& store, const PlayerFileState& file,
                              const std::string& caller_name, int known);

}  // namespace tv
