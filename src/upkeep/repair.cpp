#include "upkeep/repair.h"

#include <algorithm>
#include <optional>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "data/race_book.h"
#include "data/redo_slot.h"
#include "raceday/race_day_journal.h"
#include "upkeep/game_check.h"

namespace tv {

namespace {

constexpr const char* kJournalFile = "tvrace.jnl";
constexpr const char* kSetupFile = "tvsetup.dta";
// The player file is read whole, as a race day reads it.
constexpr size_t kWholeFile = size_t{1} << 31;

// What one locked step changed and what it had to leave: said and noted
// once the step is done (a step tried again starts its lists afresh).
struct StepReport {
  std::vector<std::string> said;
  std::vector<std::string> left;
};

std::string RecordWords(int n) { return std::string(kPlayerFile) + " record " + std::to_string(n); }

// A name field that still reads as a name: typed characters, not all blank.
bool ReadableName(std::string_view field) {
  const bool typed = std::all_of(field.begin(), field.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 32; });
  return typed && field.find_first_not_of(' ') != std::string_view::npos;
}

// The backup's record `theirs` may stand for the damaged `mine` of the file
// `data`: it is whole, and it is the same player; or, where the damage took
// the name too, a player no record of the file holds (so no name is there
// twice). A backup made before a month end moved the records holds another
// player at the place, which is never taken for a readable name.
bool TakesThePlace(std::string_view data, std::string_view mine, std::string_view theirs,
                   int horse_count) {
  if (theirs.size() != PlayerRecordSize || !RecordFaults(theirs, horse_count).empty()) return false;
  const std::string name(RecordName(theirs));
  if (name == RecordName(mine)) return true;
  return !ReadableName(RecordName(mine)) && FindName(data, TrimRight(name)) == 0;
}

class PlayerRepair {
 public:
  PlayerRepair(GameStore& store, const RepairRequest& request, const std::string& backup,
               int horse_count)
      : store_(store), request_(request), backup_(backup), horse_count_(horse_count) {}

  // Under the exclusive lock.
  void Run(StepReport& report) {
    FileSystem& files = store_.files;
    if (!files.Exists(kPlayerFile)) {
      for (const int n : request_.drop) report.left.push_back("no " + RecordWords(n) + " to drop");
      return;
    }
    original_ = files.ReadAll(kPlayerFile, kWholeFile);
    copy_.clear();
    TakeInTheSlot(report);
    const std::string data = files.ReadAll(kPlayerFile, kWholeFile);
    const int whole = static_cast<int>(data.size() / PlayerRecordSize);
    if (data.size() % PlayerRecordSize != 0)
      report.left.push_back(std::string(kPlayerFile) +
                            " ends in a partial record: restore the file from a backup "
                            "(docs/backup.md)");
    if (MostlyDamaged(data, whole)) {
      // Not a file with a damaged record: another layout, or another file.
      report.left.push_back(std::string(kPlayerFile) +
                            " is not in the player record layout: restore the file from a backup "
                            "(docs/backup.md)");
      return;
    }
    for (int n = 1; n <= whole; ++n) MendRecord(report, data, n);
    for (const int n : request_.drop)
      if (n < 1 || n > whole) report.left.push_back("no " + RecordWords(n) + " to drop");
  }

 private:
  // The copy of the file as it was, made before its first change.
  void KeepCopy() {
    if (!copy_.empty()) return;
    copy_ = CopyName(store_.files, kPlayerFile, store_.clock.DateText(), store_.clock.TimeText());
    store_.files.WriteWhole(copy_, original_);
  }

  void Write(int n, std::string_view bytes) {
    KeepCopy();
    WriteRecord(store_.files, kPlayerFile, kPlayerRedoFile,
                static_cast<int64_t>(n - 1) * PlayerRecordSize, bytes,
                [this](const std::string& what) { LogNotice(store_, what); });
  }

  // A record the slot holds and the file not yet: the newest copy of it.
  void TakeInTheSlot(StepReport& report) {
    const std::optional<PendingRecord> p = PendingRedo(store_.files, kPlayerFile, kPlayerRedoFile);
    if (!p) return;
    const auto at = static_cast<size_t>(p->offset);
    if (at < original_.size() && original_.compare(at, p->data.size(), p->data) == 0) return;
    KeepCopy();
    RecoverRecord(store_.files, kPlayerFile, kPlayerRedoFile,
                  [this](const std::string& what) { LogNotice(store_, what); });
    report.said.push_back(RecordWords(static_cast<int>(p->offset / PlayerRecordSize) + 1) +
                          " written from " + kPlayerRedoFile + Kept());
  }

  void MendRecord(StepReport& report, const std::string& data, int n) {
    const std::string_view mine = std::string_view(data).substr(
        static_cast<size_t>(n - 1) * PlayerRecordSize, PlayerRecordSize);
    const bool dropped =
        std::find(request_.drop.begin(), request_.drop.end(), n) != request_.drop.end();
    if (dropped) {
      PlayerRecord vacant;
      vacant.Purse = 0;
      Write(n, EncodePlayer(vacant));
      report.said.push_back(RecordWords(n) + " (" + ShownName(RecordName(mine)) +
                            ") dropped: vacant in its place" + Kept());
      return;
    }
    if (RecordFaults(mine, horse_count_).empty()) return;
    const size_t at = static_cast<size_t>(n - 1) * PlayerRecordSize;
    const std::string_view theirs = at < backup_.size()
                                        ? std::string_view(backup_).substr(at, PlayerRecordSize)
                                        : std::string_view();
    if (!request_.backup_dir.empty() && TakesThePlace(data, mine, theirs, horse_count_)) {
      Write(n, theirs);
      report.said.push_back(RecordWords(n) + " restored from " + request_.backup_dir + "/" +
                            kPlayerFile + Kept());
      return;
    }
    report.left.push_back(RecordWords(n) + " is damaged and " +
                          (request_.backup_dir.empty() ? "no backup was named"
                                                       : "the backup holds no whole copy of it") +
                          ": give --backup DIR, or --drop " + std::to_string(n) +
                          " to make it vacant");
  }

  bool MostlyDamaged(std::string_view data, int whole) const {
    int damaged = 0;
    for (int n = 1; n <= whole; ++n)
      if (!RecordFaults(
               data.substr(static_cast<size_t>(n - 1) * PlayerRecordSize, PlayerRecordSize),
               horse_count_)
               .empty())
        ++damaged;
    return damaged * 2 > whole;
  }

  std::string Kept() const { return " (the file as it was is kept as " + copy_ + ")"; }

  GameStore& store_;
  const RepairRequest& request_;
  const std::string& backup_;
  const int horse_count_;
  std::string original_;
  std::string copy_;
};

// A journal that is no race day's to finish is set aside under its copy's
// name: the copy is kept and the journal gone in one rename.
void SetAsideStaleJournal(GameStore& store, StepReport& report) {
  FileSystem& files = store.files;
  if (!files.Exists(kJournalFile)) return;
  if (!files.Exists(kSetupFile)) {
    report.left.push_back(std::string(kJournalFile) + " kept: without " + kSetupFile +
                          " nothing tells whose race day it is");
    return;
  }
  RaceBook book;
  CountHorses(store, book);
  const std::string setup = files.ReadAll(kSetupFile);
  if (ReadJournal(store, setup, static_cast<size_t>(book.HorseCount))) return;
  const std::string copy =
      CopyName(files, kJournalFile, store.clock.DateText(), store.clock.TimeText());
  files.Rename(kJournalFile, copy);
  report.said.push_back(std::string(kJournalFile) + " set aside as " + copy +
                        ": it was no race day's to finish");
}

void Tell(GameStore& store, ToolResult& r, const StepReport& report) {
  for (const std::string& what : report.said) {
    r.Line(what);
    LogNotice(store, "Repaired by the sysop: " + what);
  }
  for (const std::string& what : report.left) r.Line("Left: " + what);
  if (!report.left.empty()) r.status = kExitFindings;
}

}  // namespace

std::string CopyName(FileSystem& files, const std::string& file, const std::string& date,
                     const std::string& time) {
  std::string stamp;
  if (date.size() == 10) stamp = date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2);
  stamp += "-";
  for (const char c : time)
    if (c != ':') stamp += c;
  const std::string base = file + "." + stamp;
  std::string name = base;
  for (int k = 2; files.Exists(name); ++k) name = base + "-" + std::to_string(k);
  return name;
}

ToolResult RepairGame(GameStore& store, const RepairRequest& request) {
  std::string backup;
  if (!request.backup_dir.empty()) {
    const std::string path = request.backup_dir + "/" + kPlayerFile;
    store.WithFile(path, [&] { backup = store.files.ReadAll(path, kWholeFile); });
  }
  ToolResult r;
  StepReport players;
  // A stake on a horse the horse file lacks is no damage a copy mends (the
  // race day refunds it): only what breaks the record itself is mended.
  PlayerRepair repair(store, request, backup, INT16_MAX);
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    players = StepReport{};
    repair.Run(players);
  });
  Tell(store, r, players);
  StepReport journal;
  store.WithLock(kJournalFile, LockMode::kExclusive, [&] {
    journal = StepReport{};
    SetAsideStaleJournal(store, journal);
  });
  Tell(store, r, journal);
  if (r.out.empty()) r.Line("Nothing to repair.");
  return r;
}

}  // namespace tv
