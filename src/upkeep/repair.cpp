#include "upkeep/repair.h"

#include <algorithm>
#include <functional>
#include <memory>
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
// The player file is gone through in chunks of this many records, as a
// race day goes through it: memory for a chunk, not for every player.
constexpr int64_t kChunk = kPlayerChunkRecords;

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

// The backup's record `theirs` may stand for the damaged `mine`: it is
// whole, and it is the same player; or, where the damage took the name
// too, a player no record of the file holds (`held`), so no name is there
// twice. A backup made before a month end moved the records holds another
// player at the place, which is never taken for a readable name.
bool TakesThePlace(std::string_view mine, std::string_view theirs, int horse_count,
                   const std::function<bool(const std::string&)>& held) {
  if (theirs.size() != PlayerRecordSize || !RecordFaults(theirs, horse_count).empty()) return false;
  const std::string name(RecordName(theirs));
  if (name == RecordName(mine)) return true;
  return !ReadableName(RecordName(mine)) && !held(TrimRight(name));
}

class PlayerRepair {
 public:
  PlayerRepair(GameStore& store, const RepairRequest& request, int horse_count)
      : store_(store),
        request_(request),
        backup_(request.backup_dir.empty() ? std::string()
                                           : request.backup_dir + "/" + kPlayerFile),
        horse_count_(horse_count) {}

  // Under the exclusive lock.
  void Run(StepReport& report) {
    FileSystem& files = store_.files;
    if (!files.Exists(kPlayerFile)) {
      for (const int n : request_.drop) report.left.push_back("no " + RecordWords(n) + " to drop");
      return;
    }
    copy_.clear();
    TakeInTheSlot(report);
    const int64_t length = files.Length(kPlayerFile);
    const int whole = static_cast<int>(length / PlayerRecordSize);
    if (length % PlayerRecordSize != 0)
      report.left.push_back(std::string(kPlayerFile) +
                            " ends in a partial record: restore the file from a backup "
                            "(docs/backup.md)");
    if (MostlyDamaged(whole)) {
      // Not a file with a damaged record: another layout, or another file.
      report.left.push_back(std::string(kPlayerFile) +
                            " is not in the player record layout: restore the file from a backup "
                            "(docs/backup.md)");
      return;
    }
    ForEachRecord(whole, [&](int n, std::string_view rec) {
      MendRecord(report, n, rec);
      return false;
    });
    for (const int n : request_.drop)
      if (n < 1 || n > whole) report.left.push_back("no " + RecordWords(n) + " to drop");
  }

 private:
  // The file's whole records 1 to `whole` as they are on the disk, in
  // chunks: fn(record number, its bytes) until it returns true.
  void ForEachRecord(int whole, const std::function<bool(int, std::string_view)>& fn) const {
    for (int64_t first = 1; first <= whole; first += kChunk) {
      const int64_t n = std::min<int64_t>(kChunk, whole - first + 1);
      const std::string chunk = store_.files.ReadAt(kPlayerFile, (first - 1) * PlayerRecordSize,
                                                    static_cast<size_t>(n) * PlayerRecordSize);
      for (size_t at = 0; at + PlayerRecordSize <= chunk.size(); at += PlayerRecordSize)
        if (fn(static_cast<int>(first) + static_cast<int>(at / PlayerRecordSize),
               std::string_view(chunk).substr(at, PlayerRecordSize)))
          return;
    }
  }

  bool NameHeld(const std::string& name) const {
    const int whole = static_cast<int>(store_.files.Length(kPlayerFile) / PlayerRecordSize);
    bool held = false;
    ForEachRecord(whole, [&](int, std::string_view rec) {
      held = FindName(rec, name) != 0;
      return held;
    });
    return held;
  }

  // The copy of the file as it was, made before its first change, in
  // chunks as the file is read.
  void KeepCopy() {
    if (!copy_.empty()) return;
    copy_ = CopyName(store_.files, kPlayerFile, store_.clock.DateText(), store_.clock.TimeText());
    const std::unique_ptr<WholeFileWriter> out = store_.files.BeginWhole(copy_);
    const int64_t length = store_.files.Length(kPlayerFile);
    const int64_t step = kChunk * PlayerRecordSize;
    for (int64_t at = 0; at < length; at += step)
      out->Write(
          store_.files.ReadAt(kPlayerFile, at, static_cast<size_t>(std::min(step, length - at))));
    out->Commit();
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
    if (store_.files.ReadAt(kPlayerFile, p->offset, p->data.size()) == p->data) return;
    KeepCopy();
    RecoverRecord(store_.files, kPlayerFile, kPlayerRedoFile,
                  [this](const std::string& what) { LogNotice(store_, what); });
    report.said.push_back(RecordWords(static_cast<int>(p->offset / PlayerRecordSize) + 1) +
                          " written from " + kPlayerRedoFile + Kept());
  }

  void MendRecord(StepReport& report, int n, std::string_view mine) {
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
    // The backup's record at the same place.
    const std::string theirs =
        backup_.empty()
            ? std::string()
            : store_.files.ReadAt(backup_, static_cast<int64_t>(n - 1) * PlayerRecordSize,
                                  PlayerRecordSize);
    if (!backup_.empty() &&
        TakesThePlace(mine, theirs, horse_count_,
                      [this](const std::string& name) { return NameHeld(name); })) {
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

  bool MostlyDamaged(int whole) const {
    int damaged = 0;
    ForEachRecord(whole, [&](int, std::string_view rec) {
      if (!RecordFaults(rec, horse_count_).empty()) ++damaged;
      return false;
    });
    return damaged * 2 > whole;
  }

  std::string Kept() const { return " (the file as it was is kept as " + copy_ + ")"; }

  GameStore& store_;
  const RepairRequest& request_;
  const std::string backup_;  // the backup's player file, or empty
  const int horse_count_;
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
  if (!request.backup_dir.empty()) {
    // A backup that is not there ends the run before anything is changed.
    const std::string path = request.backup_dir + "/" + kPlayerFile;
    store.WithFile(path, [&] { store.files.Length(path); });
  }
  ToolResult r;
  StepReport players;
  // A stake on a horse the horse file lacks is no damage a copy mends (the
  // race day refunds it): only what breaks the record itself is mended.
  PlayerRepair repair(store, request, INT16_MAX);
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
