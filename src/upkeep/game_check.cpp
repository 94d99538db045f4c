/*
 * Reads a game directory's files into a GameSnapshot and lists what is wrong with them as
 * findings, each with a remedy, shown as text or JSON. Reading comes first, under one shared hold
 * of the game lock, and turns a file's load error into a finding so the other files are still
 * read. The checks that follow work from the snapshot alone and run after the lock is let go. A
 * check whose input did not load is skipped or passes over that part, so the read flags and
 * optionals must be set before it runs.
 */
#include "upkeep/game_check.h"

#include <map>
#include <set>

#include "base/bytes.h"
#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/game_lock.h"
#include "data/race_dates.h"
#include "data/text_file.h"
#include "data/web_files.h"
#include "league/league_run.h"
#include "raceday/race_day_journal.h"
#include "upkeep/tool_store.h"

namespace tv {

namespace {

constexpr const char* kJournalFile = "tvrace.jnl";
constexpr const char* kFinalFile = "tvfinal.txt";
constexpr const char* kBackupHelp = "restore it from a backup (docs/backup.md)";

std::string ErrorWords(const GameError& e) {
  return ErrorText(e.number()) + " error #" + NumberText(e.number());
}

// Record 0 means the file as a whole; a number from 1 is a record or line, which FindingLine
// prints after the file's name.
void Add(GameSnapshot& g, const std::string& file, int record, const std::string& what,
         const std::string& todo) {
  g.findings.push_back(Finding{file, record, what, todo});
}

// Runs one file's reading; a failure is that file's finding.
template <class Read>
bool Loads(GameSnapshot& g, const std::string& file, const std::string& todo, Read read) {
  try {
    read();
    return true;
  } catch (const GameError& e) {
    if (e.number() == err::kFileNotFound && !todo.empty()) {
      Add(g, file, 0, "is missing", todo);
    } else {
      Add(g, file, 0, "does not load (" + ErrorWords(e) + ")", todo);
    }
    return false;
  }
}

// The count test comes before the horses_read test because counting and loading are separate
// steps: a file whose lines do not load can still be reported as too short.
void CheckHorses(GameSnapshot& g) {
  const RaceBook& b = g.book;
  if (b.HorseCount < kMinimumHorses)
    Add(g, "tvhorses.dta", 0,
        "holds " + std::to_string(b.HorseCount) + " horses, " + std::to_string(kMinimumHorses) +
            " are needed",
        "put the horse lines back or add horses at the end");
  if (!g.horses_read) return;
  for (int i = 1; i <= b.HorseCount; ++i) {
    const HorseRecord& h = b.Horses[static_cast<size_t>(i)];
    // One finding is made for each horse line, and a later test replaces an earlier one's words.
    // Speed 60 with 5 wins in 3 races is reported as "5 wins in 3 races".
    std::string what;
    if (h.Speed < 49 || h.Speed > 51) what = "speed " + std::to_string(h.Speed) + " (49 to 51)";
    if (h.WeatherPreference < -1 || h.WeatherPreference > 1)
      what = "weather " + std::to_string(h.WeatherPreference) + " (-1 to 1)";
    if (h.Wins < 0 || h.Races < 0 || h.Wins > h.Races)
      what = std::to_string(h.Wins) + " wins in " + std::to_string(h.Races) + " races";
    if (!what.empty()) Add(g, "tvhorses.dta", i, "holds " + what, "correct the line");
  }
}

void CheckJockeys(GameSnapshot& g) {
  if (!g.jockeys_read) return;
  for (int i = 1; i <= JockeyCount; ++i) {
    const JockeyRecord& j = g.book.Jockeys[static_cast<size_t>(i)];
    if (j.Skill < -1 || j.Skill > 1)
      Add(g, "tvjocks.dta", i, "holds skill " + std::to_string(j.Skill) + " (-1 to 1)",
          "correct the line");
  }
}

void CheckGates(GameSnapshot& g) {
  const RaceDaySetup& s = g.book.RaceDay;
  // The race day is held as month times 100 plus day: 1231 gives month 12 and day 31.
  const int month = s.NextRaceDay / 100;
  const int day = s.NextRaceDay % 100;
  if (month < 1 || month > 12 || day < 1 || day > 31)
    Add(g, "tvsetup.dta", 0, "names no date (" + std::to_string(s.NextRaceDay) + ")", kBackupHelp);
  if (s.Weather < -1 || s.Weather > 1 || s.MonthEndFlag < 0 || s.MonthEndFlag > 2)
    Add(g, "tvsetup.dta", 0, "holds a weather or month-end value out of range", kBackupHelp);
  // The set lives across the races, not one race, so a horse may stand in one gate of the whole
  // race day.
  std::set<int> horses;
  for (int race = 1; race <= RaceCountConst; ++race) {
    for (int gate = 1; gate <= GateCount; ++gate) {
      const GateEntry& e = s.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
      const std::string where = "race " + std::to_string(race) + " gate " + std::to_string(gate);
      const int line = 5 + (race - 1) * GateCount + gate;
      if (e.HorseIndex < 1 || e.HorseIndex > g.book.HorseCount) {
        // A horse number out of range never enters the set, so two gates naming the same absent
        // horse are both reported as absent and not as a repeat.
        Add(g, "tvsetup.dta", line,
            where + " names horse " + std::to_string(e.HorseIndex) + ", which tvhorses.dta has not",
            "put the horse lines back; the next start draws the race day afresh otherwise");
      } else if (!horses.insert(e.HorseIndex).second) {
        Add(g, "tvsetup.dta", line,
            where + " names horse " + std::to_string(e.HorseIndex) + " a second time", kBackupHelp);
      }
      // Tested apart from the horse, so one gate can give two findings on the same line.
      if (e.JockeyIndex < 1 || e.JockeyIndex > JockeyCount)
        Add(g, "tvsetup.dta", line,
            where + " names jockey " + std::to_string(e.JockeyIndex) + " (1 to 30)", kBackupHelp);
    }
  }
}

void CheckResults(GameSnapshot& g) {
  for (int race = 1; race <= RaceCountConst; ++race) {
    const auto& lines = g.results[static_cast<size_t>(race)];
    // Left unset when the race's file did not load; Loads has already made that finding.
    if (!lines) continue;
    for (int p = 1; p <= GateCount; ++p) {
      const RaceResultLine& l = (*lines)[static_cast<size_t>(p)];
      // Zero passes, as it stands for no horse in that place; the lower bound here is 0 where the
      // gates need at least 1.
      for (const int horse : {l.FinishHorse, l.GateHorse})
        if (horse < 0 || horse > g.book.HorseCount)
          Add(g, "tvresult.rc" + std::to_string(race), p,
              "names horse " + std::to_string(horse) + ", which tvhorses.dta has not",
              "put the horse lines back, or " + std::string(kBackupHelp));
    }
  }
}

// The number is the record's place counted from 1, as in the finding it goes with, so the user can
// copy the command as shown.
std::string RecordFaultTodo(int n) {
  return "trotvane REPAIR --backup DIR restores it from a backup, or trotvane REPAIR --drop " +
         std::to_string(n) + " removes it";
}

void CheckPlayerRecords(GameSnapshot& g) {
  const std::string_view data = g.players;
  // The division drops a partial record at the end, which the loops below must not touch. With
  // 128-byte records, 300 bytes are 2 whole records and 44 bytes over.
  const size_t whole = data.size() / PlayerRecordSize;
  if (data.size() % PlayerRecordSize != 0)
    Add(g, kPlayerFile, 0,
        "ends in a partial record (" + std::to_string(data.size() % PlayerRecordSize) + " bytes)",
        kBackupHelp);
  // Without a horse file no bet can be told to name a horse it has not.
  const int horses = g.book.HorseCount > 0 ? g.book.HorseCount : INT16_MAX;
  // The faults are gathered before any is reported, because a file in another layout would
  // otherwise give a finding for nearly every record. The count of unsigned records decides which
  // report is made.
  std::vector<std::vector<std::string>> faults(whole);
  size_t unsigned_count = 0;
  for (size_t i = 0; i < whole; ++i) {
    faults[i] = RecordFaults(data.substr(i * PlayerRecordSize, PlayerRecordSize), horses);
    if (static_cast<uint8_t>(data[i * PlayerRecordSize]) != 240 ||
        static_cast<uint8_t>(data[i * PlayerRecordSize + 1]) != 253)
      ++unsigned_count;
  }
  // More than half must be unsigned: of 10 records, 6 give this one finding for the file, while 5
  // are still reported record by record.
  if (whole > 0 && unsigned_count * 2 > whole) {
    Add(g, kPlayerFile, 0, "is not in the player record layout (most records are unsigned)",
        "an older 53-byte file is converted by the next start; otherwise " +
            std::string(kBackupHelp));
    return;
  }
  // The keys are views and not copies, so the bytes of g.players must stay unchanged while the map
  // is in use.
  std::map<std::string_view, size_t> names;
  for (size_t i = 0; i < whole; ++i) {
    const int n = static_cast<int>(i + 1);
    for (const std::string& what : faults[i]) Add(g, kPlayerFile, n, what, RecordFaultTodo(n));
    // A record with faults takes no part in the comparison of names, since its name may be damaged
    // too.
    if (!faults[i].empty()) continue;
    const std::string_view name = RecordName(data.substr(i * PlayerRecordSize, PlayerRecordSize));
    // The first holder of a name keeps its entry, as emplace does not replace it. If records 2, 5
    // and 9 share a name, both 5 and 9 point to record 2.
    if (const auto [at, fresh] = names.emplace(name, i + 1); !fresh)
      Add(g, kPlayerFile, n,
          "holds the name of record " + std::to_string(at->second) + " (" + ShownName(name) + ")",
          "rename or delete one of them: trotvane PLAYERS");
  }
}

void CheckRedoSlot(GameSnapshot& g, FileSystem& files) {
  // The slot holds a byte offset and findings count from 1: offset 256 with 128-byte records is
  // record 3.
  if (g.pending)
    Add(g, kPlayerRedoFile, static_cast<int>(g.pending->offset / PlayerRecordSize) + 1,
        "holds this record of tvplayer.dta, not yet written into it",
        "the next record write puts it in, or trotvane REPAIR");
  if (files.Exists(std::string(kPlayerRedoFile) + ".bad"))
    Add(g, std::string(kPlayerRedoFile) + ".bad", 0, "is a redo slot the game set aside",
        "remove it once tvplayer.dta checks whole");
}

void CheckJournal(GameSnapshot& g) {
  if (!g.journal_exists) return;
  if (g.journal_to_finish) {
    Add(g, kJournalFile, 0, "is a race day that stopped part-way",
        "trotvane RACEDAY (or the next caller) finishes it");
  } else {
    Add(g, kJournalFile, 0, "is left from a race day already run, or damaged",
        "trotvane REPAIR removes it");
  }
}

// Whether a path names a directory (a special file reads as 75 too, and a
// race day cannot write under either), a plain file, or nothing.
enum class PathIs { kNothing, kPlainFile, kNoPlainFile, kUnreadable };

// Callers read the answer in opposite ways: a bulletin must be kPlainFile or kNothing, while the
// web pages' directory is expected to answer kNoPlainFile.
PathIs Look(FileSystem& files, const std::string& path) {
  try {
    files.Probe(path);
    return PathIs::kPlainFile;
  } catch (const GameError& e) {
    if (e.number() == err::kPathWithoutFilename) return PathIs::kNoPlainFile;
    if (e.number() == err::kFileNotFound || e.number() == err::kPathNotFound)
      return PathIs::kNothing;
    return PathIs::kUnreadable;
  }
}

// A bare name is in the current directory. "/a.ans" needs its own case, since cutting at the slash
// would leave an empty path; "/bbs/a.ans" gives "/bbs".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A bulletin path the race day writes: a plain file or none yet, in a
// directory that is there and this user may write in (a bulletin is
// replaced by a new file renamed over it). The permission is asked of the
// host, nothing is written. A symlinked bulletin is written in its
// target's directory, which is not followed here.
void CheckBulletinPath(GameSnapshot& g, FileSystem& files, const std::string& which,
                       const std::string& path) {
  // An empty path means there is no bulletin of this kind to look at.
  if (path.empty()) return;
  constexpr const char* kTodo = "create the directory or give another path (trotvane SETUP)";
  const PathIs at = Look(files, path);
  if (at == PathIs::kNoPlainFile)
    Add(g, path, 0, "the " + which + " bulletin's path is a directory or a special file", kTodo);
  // A path already reported stops here, and so does one that cannot be looked at, which gets no
  // finding.
  if (at != PathIs::kNothing && at != PathIs::kPlainFile) return;
  const std::string dir = DirectoryOf(path);
  // The current directory and the root are there in any case, so only a named directory is looked
  // up. A bulletin that exists proves its own directory.
  if (at == PathIs::kNothing && dir != "." && dir != "/" &&
      Look(files, dir) != PathIs::kNoPlainFile) {
    Add(g, path, 0, "the " + which + " bulletin's directory " + dir + " is not there", kTodo);
    return;
  }
  if (!files.IsLink(path) && !files.MayWrite(dir))
    Add(g, path, 0,
        "this user may not write in " + dir + ", the " + which + " bulletin's directory",
        "give the nodes' user or group write permission on " + dir +
            " (chmod g+w), or give another path (trotvane SETUP)");
}

// The web pages' directory, when tvweb.ini names one.
void CheckWebDirectory(GameSnapshot& g, GameStore& store) {
  // A settings file that does not load throws from here, and the Loads around this call in
  // ReadEverything makes the finding.
  const std::string dir = LoadWebSettings(store).Dir;
  if (dir.empty()) return;
  // Probing a directory fails with the error that Look turns into kNoPlainFile, so here that is
  // the good answer.
  if (Look(store.files, dir) != PathIs::kNoPlainFile) {
    Add(g, kWebSettingsFile, 0, "names the web pages' directory " + dir + ", which is not there",
        "create the directory, or change the webdir= line (docs/web-pages.md)");
  } else if (!store.files.MayWrite(dir)) {
    Add(g, kWebSettingsFile, 0,
        "names the web pages' directory " + dir + ", which this user may not write in",
        "give the nodes' user or group write permission on " + dir +
            " (chmod g+w), or change the webdir= line (docs/web-pages.md)");
  }
}

// The files the game writes in its directory.
constexpr const char* kSharedFiles[] = {
    "tvconfig.dta", "tvhorses.dta",  "tvjocks.dta", "tvsetup.dta",   "tvresult.rc1",
    "tvresult.rc2", "tvresult.rc3",  kPlayerFile,   kPlayerRedoFile, kJournalFile,
    kFinalFile,     kWebHistoryFile, "tverror.log", "trotvane.lck"};

// Four digits, from the setuid, setgid and sticky bits down to the others' bits: a setgid
// directory open to its group shows as 2775, a plain file as 0664.
std::string Octal(uint32_t mode) {
  std::string out;
  for (int shift = 9; shift >= 0; shift -= 3) out += static_cast<char>('0' + ((mode >> shift) & 7));
  return out;
}

// In a directory a group shares (setgid or group-writable) every node of
// the group writes every game file: one that only its owner may write locks
// the other users' nodes out. A file anyone may read and write is fine too.
void CheckOneShared(GameSnapshot& g, FileSystem& files, const FileOwnership& dir,
                    const std::string& name) {
  const FileOwnership f = files.Ownership(name);
  const bool group_ok = f.group == dir.group;
  // Both group bits are needed, read and write: mode 0640 leaves 040 of 060 and fails, 0660
  // passes. The test with 06 asks the same of everyone else, and then the group does not matter.
  const bool mode_ok = (f.mode & 060) == 060;
  if ((group_ok && mode_ok) || (f.mode & 06) == 06) return;
  // Only the commands that are needed are given, joined by && when both are, so that the mode is
  // changed only after the group change succeeded.
  std::string fix;
  if (!group_ok) fix = "chgrp " + dir.group_name + " " + name;
  if (!mode_ok) fix += (fix.empty() ? "" : " && ") + std::string("chmod g+rw ") + name;
  Add(g, name, 0,
      "is " + f.owner_name + ":" + f.group_name + " with mode " + Octal(f.mode) +
          ", so the other users of group " + dir.group_name + " cannot write it",
      fix);
}

void CheckSharing(GameSnapshot& g, FileSystem& files) {
  const FileOwnership dir = files.Ownership(".");
  // 02000 is the setgid bit and 020 the group's write bit; either one marks a shared directory.
  // Mode 0755 has neither and ends the check, 0775 has the second.
  if ((dir.mode & 02020) == 0) return;  // not a directory a group shares
  // Each file has its own Loads, so one whose ownership cannot be read does not keep the rest from
  // being checked.
  for (const char* name : kSharedFiles)
    if (files.Exists(name)) Loads(g, name, "", [&] { CheckOneShared(g, files, dir, name); });
}

// Keeps two copies: players_raw is the file as it stands on disk, players is the same with the
// redo slot's record laid over it. The record checks use the second, so a write that was cut short
// is judged by its new bytes.
void ReadPlayers(GameSnapshot& g, GameStore& store) {
  FileSystem& files = store.files;
  g.players_exist = files.Exists(kPlayerFile);
  if (!g.players_exist) return;
  g.players_raw = files.ReadAll(kPlayerFile, size_t{1} << 31);
  g.players = g.players_raw;
  std::optional<PendingRecord> p = PendingRedo(files, kPlayerFile, kPlayerRedoFile);
  if (!p) return;
  const auto at = static_cast<size_t>(p->offset);
  // The bound is tested first because compare throws when it starts beyond the end of the string.
  // Equal bytes mean the record was written and the slot is merely old, so pending stays unset.
  if (at < g.players.size() && g.players.compare(at, p->data.size(), p->data) == 0)
    return;  // in the file already
  // A new player's record may lie past the end. A file of 256 bytes with a record pending at 256
  // grows to 384; any gap before the record is filled with zeros, which then fail the signature
  // test.
  if (g.players.size() < at + p->data.size()) g.players.resize(at + p->data.size(), '\0');
  g.players.replace(at, p->data.size(), p->data);
  // Moved last, since the lines above still read the offset and the data; from here on pending is
  // what CheckRedoSlot reports.
  g.pending = std::move(p);
}

// Everything read under one shared hold: the files as no node is changing
// them.
// The league's file and state, for STATUS: the league's own run checks
// them and says what is wrong.
void ReadLeague(GameSnapshot& g, GameStore& store) {
  g.in_league = InLeague(store);
  if (!g.in_league) return;
  try {
    g.league = LoadLeagueFile(store);
    g.league_state = LoadLeagueState(store);
  } catch (const GameError& e) {
    // The league file may have loaded before its state failed. Dropping it means that a league in
    // the snapshot has its state with it, and league_fault says why there is none.
    g.league.reset();
    g.league_fault = ErrorWords(e);
  }
}

// The order matters: the horses are counted before they are loaded, the journal is compared with
// the setup's bytes and the horse count, and the redo slot is reported only after ReadPlayers has
// looked for a pending record.
void ReadEverything(GameSnapshot& g, GameStore& store) {
  g.config_read = Loads(g, "tvconfig.dta", "run trotvane SETUP (N at its warning keeps the game)",
                        [&] { LoadConfig(store); });
  g.config = store.Config;
  // The bulletin paths come from the configuration, so they are looked at only when it loaded.
  if (g.config_read)
    for (const auto& [which, path] :
         {std::pair<const char*, std::string>{"ANSI", g.config.AnsiBulletinPath},
          {"AVATAR", g.config.AvatarBulletinPath},
          {"ASCII", g.config.AsciiBulletinPath}})
      CheckBulletinPath(g, store.files, which, path);
  Loads(g, kWebSettingsFile, "", [&] { CheckWebDirectory(g, store); });
  RaceBook& b = g.book;
  const bool counted = Loads(g, "tvhorses.dta", kBackupHelp, [&] { CountHorses(store, b); });
  if (counted) {
    // The horses and the jockeys are read in one go: a horse file that does
    // not load leaves the jockeys unread.
    g.horses_read = Loads(g, "tvhorses.dta", "correct the line or " + std::string(kBackupHelp),
                          [&] { LoadHorsesAndJockeys(store, b); });
    g.jockeys_read = g.horses_read;
  }
  g.setup_read = Loads(g, "tvsetup.dta", kBackupHelp, [&] { LoadRaceDaySetup(store, b); });
  for (int race = 1; race <= RaceCountConst; ++race)
    Loads(g, "tvresult.rc" + std::to_string(race), kBackupHelp,
          [&] { g.results[static_cast<size_t>(race)] = ReadRaceResult(store, race); });
  Loads(g, kPlayerFile, kBackupHelp, [&] { ReadPlayers(g, store); });
  Loads(g, kJournalFile, "", [&] {
    g.journal_exists = store.files.Exists(kJournalFile);
    if (g.journal_exists && g.setup_read && counted)
      g.journal_to_finish =
          ReadJournal(store, b.SetupBytes, static_cast<size_t>(b.HorseCount)).has_value();
  });
  Loads(g, kFinalFile, "", [&] {
    if (store.files.Exists(kFinalFile))
      g.final_listing_date = FinalListingDate(store.files.ReadAll(kFinalFile));
  });
  Loads(g, kRaceDatesFile, "", [&] { g.dates = LoadRaceDates(store); });
  ReadLeague(g, store);
  CheckRedoSlot(g, store.files);
  Loads(g, ".", "", [&] { CheckSharing(g, store.files); });
}

}  // namespace

// Expects one whole record, as the first two bytes are read without a length test. An empty result
// means no fault was found; horse_count is the highest horse number a bet may name.
std::vector<std::string> RecordFaults(std::string_view rec, int horse_count) {
  std::vector<std::string> out;
  if (static_cast<uint8_t>(rec[0]) != 240 || static_cast<uint8_t>(rec[1]) != 253) {
    out.push_back("its signature is damaged");
    return out;  // the rest of it cannot be trusted either
  }
  const std::string_view name = RecordName(rec);
  // The cast matters where char is signed: a CP437 letter such as 130 would be negative there and
  // count as a control byte. One finding is enough for a name, so the loop stops at the first.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 32) {
      out.push_back("its name holds control bytes");
      break;
    }
  const PlayerRecord p = DecodePlayer(rec);
  for (int race = 1; race <= RaceCountConst; ++race) {
    const int stake = p.BetAmount[static_cast<size_t>(race)];
    const int horse = p.BetHorse[static_cast<size_t>(race)];
    // The horse is looked at only when there is a stake; with none, whatever number is left in the
    // bet is no fault.
    if (stake < 0) {
      out.push_back("a negative stake on race " + std::to_string(race));
    } else if (stake > 0 && (horse < 1 || horse > horse_count)) {
      out.push_back("a stake on race " + std::to_string(race) + " on horse " +
                    std::to_string(horse) + ", which tvhorses.dta has not");
    }
  }
  if (p.ActiveFlag > 1) out.push_back("its active flag is " + std::to_string(p.ActiveFlag));
  return out;
}

GameSnapshot ReadAndCheckGame(FileSystem& files, Clock& clock) {
  ReadingStore rs(files, clock);
  GameSnapshot g;
  g.today = clock.DateText();
  {
    // The hold covers the reading and ends with this block. The checks below need only the
    // snapshot, so the nodes do not wait for them.
    LockGuard held(rs.store.lock, LockMode::kShared);
    ReadEverything(g, rs.store);
  }
  CheckHorses(g);
  CheckJockeys(g);
  // Without a loaded setup the gates hold nothing from the file, and checking them would only add
  // false findings to the one for the load error.
  if (g.setup_read) CheckGates(g);
  CheckResults(g);
  CheckPlayerRecords(g);
  CheckJournal(g);
  return g;
}

// Passes on only the files and the clock: the check loads the configuration into a store of its
// own, and the caller's Config stays as it was.
GameSnapshot ReadAndCheckGame(GameStore& store) {
  GameSnapshot g;
  store.WithFile(kPlayerFile, [&] { g = ReadAndCheckGame(store.files, store.clock); });
  return g;
}

std::string FindingLine(const Finding& f) {
  std::string line = f.file;
  if (f.record > 0)
    line += (f.file == kPlayerFile || f.file == kPlayerRedoFile ? " record " : " line ") +
            std::to_string(f.record);
  return line + ": " + f.what + "; " + f.todo;
}

ToolResult CheckReport(const GameSnapshot& game, bool json) {
  ToolResult r;
  if (json) {
    std::string out =
        "{\"whole\":" + std::string(game.findings.empty() ? "true" : "false") + ",\"findings\":[";
    for (size_t i = 0; i < game.findings.size(); ++i) {
      const Finding& f = game.findings[i];
      // The comma goes before each finding but the first, which keeps the list valid JSON for
      // none, one or many. A record of 0 is written out here, where the text form leaves it off.
      out += std::string(i ? "," : "") + "{\"file\":" + JsonUtf8(f.file) +
             ",\"record\":" + std::to_string(f.record) + ",\"what\":" + JsonUtf8(f.what) +
             ",\"todo\":" + JsonUtf8(f.todo) + "}";
    }
    r.Line(out + "]}");
  } else {
    for (const Finding& f : game.findings) r.Line(FindingLine(f));
    if (game.findings.empty()) r.Line("All game files are whole.");
  }
  // Set for both forms, so a script can tell from the exit status that something was found without
  // reading the output.
  if (!game.findings.empty()) r.status = kExitFindings;
  return r;
}

}  // namespace tv
