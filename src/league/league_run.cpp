// The league run. Every packet is checked (league_state.h) before anything
// is applied; applying one is crash-safe and idempotent: a race day goes
// through the race day's own journal, the state that marks the packet as
// applied is written after its effects, and the packet leaves the inbound
// last. A run cut short anywhere therefore finds the packet again and
// either applies it or sees that its effects are there (the card on offer
// is the one it leads to) and only marks it.
#include "league/league_run.h"

#include <algorithm>
#include <map>

#include "base/errors.h"
#include "base/money_date.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "data/web_files.h"
#include "league/league_outbound.h"
#include "league/league_standings.h"
#include "league/league_web.h"
#include "platform/signing.h"
#include "raceday/race_day_work.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr const char* kRefusedDir = "league/refused";
constexpr const char* kHeldDir = "league/held";
constexpr const char* kRunningFile = "league/running";
// The results of every race day run, as sent: a member that lost one
// asks, and is sent it again.
constexpr const char* kResultsDir = "league/results";
constexpr const char* kHorseFile = "tvhorses.dta";
constexpr const char* kJockeyFile = "tvjocks.dta";

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string LoadSecret(GameStore& store) {
  std::string hex;
  store.WithFile(kLeagueKeyFile, [&] { hex = store.files.ReadAll(kLeagueKeyFile, 4096); });
  std::string key;
  const auto end = hex.find_first_of("\r\n");
  if (!BytesOfHex(hex.substr(0, end), key) || key.size() != kSecretKeyBytes)
    Raise(err::kBadFileNameOrNumber, std::string(kLeagueKeyFile) + ": not a secret key");
  return key;
}

// One packet in the inbound or held back, checked.
struct Inbound {
  std::string path;
  std::string name;
  Packet packet;
  std::string digest;
  bool done = false;
};

// What the run knows: the league, this board's key and state, the report.
struct Run {
  const CallInfo& call;
  GameStore& store;
  RaceBook& book;
  PlayerBook& players;
  LeagueFile league;
  std::string secret;
  LeagueState state;
  LeagueRunReport report;
  bool standings_in = false;
  bool across_filesystems = false;  // league/outgoing cannot be renamed into the outbound
  int lacking = -1;                 // member: the race day whose results it waits for (0: its card)
  std::string unfit = {};  // why the packet being applied was refused, when not its race days
};

void Say(Run& run, const std::string& line) { run.report.lines.push_back(line); }

void Fault(Run& run, const std::string& what) {
  ++run.report.refused;
  ++run.state.faults;
  run.report.new_fault = true;
  LogNotice(run.store, "League: " + what);
  Say(run, what);
}

// ---- Sending.

void Send(Run& run, int to, PacketKind kind, int raceday, const std::string& payload) {
  const LeagueBoard* board = run.league.Board(to);
  if (board == nullptr) return;
  PacketHeader h;
  h.league = run.league.name;
  h.from = run.league.this_board;
  h.to = to;
  h.kind = kind;
  h.raceday = raceday;
  h.serial = run.state.serial + 1;
  const std::string bytes = EncodePacket(h, payload, run.secret);
  const std::string name = PacketFileName(h.from, h.to, h.serial);
  // Staged before its serial is kept: a run cut short in between leaves
  // the packet, and the next run sends it and takes its serial as used.
  StageOutgoing(run.store, name, bytes);
  run.state.serial = h.serial;
  SaveLeagueState(run.store, run.state);
  if (!MoveStagedOut(run.store, run.league, name, bytes)) run.across_filesystems = true;
  ++run.report.sent;
}

// Packets a run cut short left whole in league/outgoing go out first,
// before any of this run's (their serials are lower). One staged before
// the state knew of it still used its serial, and may be the standings
// the state holds due.
void SendLeftovers(Run& run) {
  bool changed = false;
  for (const StagedPacket& left : PutLeftoversInOutbound(run.store, run.league)) {
    Say(run, "Sent " + left.name + ", left by a run cut short.");
    const PacketRead read = DecodePacket(left.bytes);
    if (!read.packet) continue;
    const PacketHeader& h = read.packet->header;
    if (h.serial > run.state.serial) {
      run.state.serial = h.serial;
      changed = true;
    }
    if (h.kind == PacketKind::kStandings && h.raceday == run.state.standings_due) {
      run.state.standings_due = 0;
      changed = true;
    }
  }
  if (changed) SaveLeagueState(run.store, run.state);
}

// Every packet of ours waiting in the outbound, this run's and those a
// busy node kept from an earlier run, listed for the mailer.
void HandToMailer(Run& run) {
  if (run.across_filesystems)
    Say(run, std::string(kOutgoingDir) +
                 " and the outbound are on different filesystems: packets were written "
                 "straight into the outbound.");
  for (const int board : ListForMailer(run.store, run.league).busy_boards) {
    const std::string what = "The mailer keeps board " + std::to_string(board) +
                             "'s node busy: its packets are listed on the next run.";
    LogNotice(run.store, "League: " + what);
    Say(run, what);
  }
}

void SendToMembers(Run& run, PacketKind kind, int raceday, const std::string& payload) {
  for (const LeagueBoard& b : run.league.boards)
    if (b.number != run.league.this_board && !b.left) Send(run, b.number, kind, raceday, payload);
}

// ---- Reading the inbound.

void KeepAside(Run& run, const std::string& path, const std::string& name,
               const std::string& bytes) {
  FileSystem& files = run.store.files;
  run.store.WithFile(kRefusedDir, [&] {
    files.MakeDirectory(kLeagueDir);
    files.MakeDirectory(kRefusedDir);
    // The name is one of ours (PacketNameFor): 8.3 hex; a second refusal
    // of the same name keeps the first.
    std::string to = Join(kRefusedDir, name);
    for (int n = 1; files.Exists(to); ++n) to = Join(kRefusedDir, name + "." + std::to_string(n));
    files.WriteWhole(to, bytes);
    files.Remove(path);
  });
}

void ReadOne(Run& run, const std::string& dir, const std::string& name,
             std::vector<Inbound>& work) {
  const std::string path = Join(dir, name);
  std::string bytes;
  run.store.WithFile(path, [&] { bytes = run.store.files.ReadAll(path, kPacketReadLimit); });
  PacketCheck c = CheckPacket(run.league, run.state, bytes);
  if (c.verdict == Verdict::kRefused) {
    KeepAside(run, path, name, bytes);
    Fault(run, "refused " + name + ": " + c.reason);
    // A dropped board still sending lost the list that told it: the list
    // pass tells it again.
    if (c.left_board != 0 && run.league.Coordinating()) run.state.list_sent.erase(c.left_board);
    return;
  }
  if (c.verdict == Verdict::kDuplicate) {
    ++run.report.duplicates;
    run.store.WithFile(path, [&] { run.store.files.Remove(path); });
    return;
  }
  // The same packet held back and arrived again: one of them is enough.
  for (const Inbound& w : work)
    if (w.digest == c.digest) {
      ++run.report.duplicates;
      run.store.WithFile(path, [&] { run.store.files.Remove(path); });
      return;
    }
  work.push_back({path, name, std::move(*c.packet), c.digest});
}

std::vector<Inbound> ReadInbound(Run& run) {
  std::vector<Inbound> work;
  FileSystem& files = run.store.files;
  std::vector<std::string> held;
  run.store.WithFile(kHeldDir, [&] {
    files.MakeDirectory(kLeagueDir);
    files.MakeDirectory(kHeldDir);
    held = files.ListFiles(kHeldDir);
  });
  for (const std::string& name : held)
    if (PacketNameFor(name, run.league.this_board)) ReadOne(run, kHeldDir, name, work);
  std::vector<std::string> names;
  run.store.WithFile(run.league.inbound, [&] { names = files.ListFiles(run.league.inbound); });
  for (const std::string& name : names)
    if (PacketNameFor(name, run.league.this_board)) ReadOne(run, run.league.inbound, name, work);
  std::stable_sort(work.begin(), work.end(), [](const Inbound& a, const Inbound& b) {
    return a.packet.header.serial < b.packet.header.serial;
  });
  return work;
}

// ---- Applying.

enum class Applied { kDone, kNotYet, kRefused };

std::optional<std::map<std::string, std::string>> FieldsOf(const Packet& p) {
  return DecodeFields(p.payload);
}

// A card as this board offers it: its own leader, the card's gates.
void OfferCard(Run& run, const RaceDaySetup& card) {
  LoadRaceDaySetup(run.store, run.book);
  DecodeCard(EncodeCard(card), run.book.RaceDay);
  SaveRaceDaySetup(run.store, run.book);
}

// Stakes on a race day this board never ran go back (joining a league
// drops the board's own race day).
void RefundAllBets(GameStore& store) {
  PlayerImage image = ReadPlayerImage(store);
  bool any = false;
  PlayerRecord p;
  for (int n = 1; n <= image.count(); ++n) {
    DecodePlayerInto(image.record(n), p);
    if (!RefundBets(p)) continue;
    EncodePlayerAt(image.data, static_cast<size_t>(n - 1) * PlayerRecordSize, p);
    any = true;
  }
  if (any) WritePlayerImage(store, image);
}

bool HorsesFit(const RaceBook& book, const RaceDaySetup& card) {
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int g = 1; g <= GateCount; ++g) {
      const GateEntry& e = card.Gates[static_cast<size_t>(r)][static_cast<size_t>(g)];
      if (!HasHorse(book, e.HorseIndex) || !HasJockey(book, e.JockeyIndex)) return false;
    }
  return true;
}

Applied ApplyCard(Run& run, const Packet& p) {
  const int day = p.header.raceday;
  // A card later than the one on offer waits for the results before it;
  // an earlier one is spent.
  if (run.state.raceday != 0) return day > run.state.raceday ? Applied::kNotYet : Applied::kDone;
  const auto fields = FieldsOf(p);
  RaceDaySetup card;
  if (!fields || !fields->count("card") || !fields->count("horses") || !fields->count("jockeys") ||
      !DecodeCard(fields->at("card"), card))
    return Applied::kRefused;
  run.store.WithLock(kHorseFile, LockMode::kExclusive, [&] {
    run.store.files.WriteWhole(kHorseFile, fields->at("horses"));
    run.store.files.WriteWhole(kJockeyFile, fields->at("jockeys"));
  });
  CountHorses(run.store, run.book);
  LoadHorsesAndJockeys(run.store, run.book);
  if (!HorsesFit(run.book, card)) return Applied::kRefused;
  RefundAllBets(run.store);
  OfferCard(run, card);
  run.state.raceday = day;
  Say(run, "Joined the league at race day " + std::to_string(day) + ".");
  return Applied::kDone;
}

// Every race's finish is the race's own horses, each once.
bool OutcomeFits(const RaceDaySetup& card, const RaceOutcome& o) {
  for (int r = 1; r <= RaceCountConst; ++r) {
    std::vector<int> gates, finish;
    for (int g = 1; g <= GateCount; ++g) {
      gates.push_back(card.Gates[static_cast<size_t>(r)][static_cast<size_t>(g)].HorseIndex);
      finish.push_back(o.FinishHorse[static_cast<size_t>(r)][static_cast<size_t>(g)]);
    }
    std::sort(gates.begin(), gates.end());
    std::sort(finish.begin(), finish.end());
    if (gates != finish) return false;
  }
  return true;
}

Applied ApplyResult(Run& run, const Packet& p) {
  const int day = p.header.raceday;
  if (run.state.raceday == 0 || day > run.state.raceday) return Applied::kNotYet;
  if (day < run.state.raceday) return Applied::kDone;
  const auto fields = FieldsOf(p);
  RaceDaySetup ran, next;
  RaceDayGiven given;
  if (!fields || !fields->count("card") || !fields->count("next") || !fields->count("outcome") ||
      !fields->count("flag") || !DecodeCard(fields->at("card"), ran) ||
      !DecodeCard(fields->at("next"), next) ||
      !DecodeOutcome(fields->at("outcome"), given.outcome) || !OutcomeFits(ran, given.outcome))
    return Applied::kRefused;
  given.month_end_flag = static_cast<int>(LeadingNumber(fields->at("flag")));
  given.next = next;
  LoadRaceDaySetup(run.store, run.book);
  LoadHorsesAndJockeys(run.store, run.book);
  if (SameCard(run.book.RaceDay, ran)) {
    if (!HorsesFit(run.book, next)) return Applied::kRefused;
    RunRaceDay(run.call, run.store, run.book, run.players, {}, &given);
    ++run.report.racedays;
    Say(run, "Race day " + std::to_string(day) + " run on the coordinator's results.");
  } else if (!SameCard(run.book.RaceDay, next)) {
    return Applied::kRefused;  // neither the card it ran nor the one after
  }
  run.state.raceday = day + 1;
  run.state.standings_due = day;  // saved with the result's mark
  return Applied::kDone;
}

Applied ApplyStandings(Run& run, const Packet& p) {
  const std::string file = p.header.kind == PacketKind::kLeague ? std::string(kLeagueStandingsFile)
                                                                : BoardStandingsFile(p.header.from);
  if (!ValidStandings(p.payload, p.header.kind == PacketKind::kLeague)) return Applied::kRefused;
  run.store.WithFile(file, [&] { run.store.files.WriteWhole(file, p.payload); });
  run.standings_in = true;
  return Applied::kDone;
}

// Why this board cannot take a member list; empty when it can. The
// coordinator's key stays the one this board trusts: a list cannot hand
// the league to another key.
std::string MembersUnfit(const LeagueFile& league,
                         const std::optional<std::vector<LeagueBoard>>& boards) {
  constexpr const char* kUnfit = "a member list that does not fit this league";
  if (!boards) return kUnfit;
  const auto listed = [&](int n) {
    return std::find_if(boards->begin(), boards->end(),
                        [&](const LeagueBoard& b) { return b.number == n; });
  };
  const auto c = listed(league.coordinator);
  if (c == boards->end() || c->left || listed(league.this_board) == boards->end()) return kUnfit;
  if (c->public_key != league.Board(league.coordinator)->public_key)
    return "a member list that changes the coordinator's key";
  return {};
}

// The coordinator's member list, written over this board's [board N]
// sections (its own settings kept).
Applied ApplyMembers(Run& run, const Packet& p) {
  const auto boards = ParseMembers(p.payload);
  run.unfit = MembersUnfit(run.league, boards);
  if (!run.unfit.empty()) return Applied::kRefused;
  if (MembersText(run.league.boards) == MembersText(*boards)) return Applied::kDone;
  std::string text;
  run.store.WithFile(kLeagueFile, [&] { text = run.store.files.ReadAll(kLeagueFile, 1 << 20); });
  const std::string updated = WithBoards(text, *boards);
  run.league = ParseLeagueFile(updated);  // whole: the list was checked against it
  run.store.WithFile(kLeagueFile, [&] { run.store.files.WriteWhole(kLeagueFile, updated); });
  Say(run, "The league's member list is now " + std::to_string(boards->size()) + " boards.");
  return Applied::kDone;
}

// What tells two member lists apart.
std::string ListDigest(const LeagueFile& league) {
  return HexOf(Sha256(MembersText(league.boards)));
}

std::string ResultFile(int raceday) {
  char name[48];
  std::snprintf(name, sizeof name, "%s/%06d", kResultsDir, raceday);
  return name;
}

// A member lacks race day N's results (0: the card). What it lacks goes
// again under new serials, so nothing it applied is replayed; a result it
// has already finds its race day spent and is only marked.
Applied ApplyRequest(Run& run, const Packet& p) {
  const auto fields = FieldsOf(p);
  if (!run.league.Coordinating() || !fields) return Applied::kRefused;
  const int from = p.header.from;
  const int day = p.header.raceday;
  // A member whose list is not this one's lost one: the list pass sends it
  // again.
  if (fields->count("list") && fields->at("list") != ListDigest(run.league))
    run.state.list_sent.erase(from);
  if (day == 0) {
    run.state.card_sent.erase(from);  // the card pass sends it
    Say(run, "Board " + std::to_string(from) + " asked for its card.");
    return Applied::kDone;
  }
  int again = 0;
  for (int d = day; d < run.state.raceday; ++d) {
    const std::string file = ResultFile(d);
    std::string payload;
    run.store.WithFile(file, [&] {
      if (run.store.files.Exists(file)) payload = run.store.files.ReadAll(file, kPacketReadLimit);
    });
    if (payload.empty()) continue;  // run before results were kept
    Send(run, from, PacketKind::kResult, d, payload);
    ++again;
  }
  Say(run, "Board " + std::to_string(from) + " asked for race day " + std::to_string(day) + ": " +
               std::to_string(again) + " result(s) sent again.");
  return Applied::kDone;
}

Applied ApplyOne(Run& run, const Packet& p) {
  switch (p.header.kind) {
    case PacketKind::kCard:
      return run.league.Coordinating() ? Applied::kDone : ApplyCard(run, p);
    case PacketKind::kResult:
      return run.league.Coordinating() ? Applied::kDone : ApplyResult(run, p);
    case PacketKind::kStandings:
    case PacketKind::kLeague:
      return ApplyStandings(run, p);
    case PacketKind::kMembers:
      return run.league.Coordinating() ? Applied::kDone : ApplyMembers(run, p);
    case PacketKind::kRequest:
      return ApplyRequest(run, p);
  }
  return Applied::kRefused;
}

void MarkApplied(Run& run, Inbound& w) {
  const PacketHeader& h = w.packet.header;
  // A result sent again comes under a later serial than one it unblocks:
  // the mark keeps the highest, so the older is still refused as a replay.
  AppliedMark& mark = run.state.applied[{h.from, static_cast<int>(h.kind)}];
  if (h.serial > mark.serial) mark = {h.serial, w.digest};
  run.state.heard[h.from] = run.store.clock.DateText();
  SaveLeagueState(run.store, run.state);
  run.store.WithFile(w.path, [&] { run.store.files.Remove(w.path); });
  w.done = true;
  ++run.report.applied;
}

// Applies what can be, in serial order, until nothing more can: a result
// held for want of the one before it goes once that one is in.
void ApplyInbound(Run& run, std::vector<Inbound>& work) {
  for (bool progress = true; progress;) {
    progress = false;
    for (Inbound& w : work) {
      if (w.done || run.league.ThisBoardLeft()) continue;
      const Applied a = ApplyOne(run, w.packet);
      if (a == Applied::kNotYet) continue;
      if (a == Applied::kRefused) {
        KeepAside(run, w.path, w.name, w.packet.signed_bytes + w.packet.signature);
        Fault(run, "refused " + w.name + ": " +
                       (run.unfit.empty() ? "it does not fit this board's race days" : run.unfit));
        run.unfit.clear();
        w.done = true;
        continue;
      }
      MarkApplied(run, w);
      progress = true;
    }
  }
  for (Inbound& w : work) {
    if (w.done) continue;
    const PacketKind kind = w.packet.header.kind;
    if (kind == PacketKind::kCard || kind == PacketKind::kResult) run.lacking = run.state.raceday;
    ++run.report.held;
    if (w.path == Join(kHeldDir, w.name)) continue;
    const std::string to = Join(kHeldDir, w.name);
    run.store.WithFile(to, [&] {
      run.store.files.WriteWhole(to, w.packet.signed_bytes + w.packet.signature);
      run.store.files.Remove(w.path);
    });
  }
}

// ---- The coordinator's duties.

std::string CardPayload(GameStore& store, const RaceDaySetup& card) {
  std::map<std::string, std::string> f;
  f["card"] = EncodeCard(card);
  store.WithFile(kHorseFile, [&] {
    f["horses"] = store.files.ReadAll(kHorseFile);
    f["jockeys"] = store.files.ReadAll(kJockeyFile);
  });
  return EncodeFields(f);
}

void SendCardsToNewMembers(Run& run) {
  if (run.state.raceday == 0) {
    run.state.raceday = 1;  // founding: the race day on offer is the league's first
    SaveLeagueState(run.store, run.state);
    Say(run, "League founded: race day 1 on offer.");
  }
  LoadRaceDaySetup(run.store, run.book);
  for (const LeagueBoard& b : run.league.boards) {
    if (b.number == run.league.this_board || b.left || run.state.card_sent.count(b.number))
      continue;
    Send(run, b.number, PacketKind::kCard, run.state.raceday,
         CardPayload(run.store, run.book.RaceDay));
    run.state.card_sent[b.number] = run.state.raceday;
    // A board joins with the league file its sysop was handed: the list
    // goes to it when the list changes.
    run.state.list_sent[b.number] = {run.state.serial, ListDigest(run.league)};
    SaveLeagueState(run.store, run.state);
  }
}

RaceOutcome OutcomeFromResults(GameStore& store) {
  RaceOutcome o;
  for (int r = 1; r <= RaceCountConst; ++r) {
    const RaceLines lines = ReadRaceResult(store, r);
    for (int g = 1; g <= GateCount; ++g) {
      o.GateScore[static_cast<size_t>(r)][static_cast<size_t>(g)] =
          lines[static_cast<size_t>(g)].GateScore;
      o.FinishHorse[static_cast<size_t>(r)][static_cast<size_t>(g)] =
          lines[static_cast<size_t>(g)].FinishHorse;
    }
  }
  return o;
}

// The race day on offer is run when due. Before it runs, league/running
// holds its card and its month-end flag (both as the race day decides
// them), so that a run cut short after the race day sends its results
// from the files it left.
void RunDueRaceDay(Run& run) {
  FileSystem& files = run.store.files;
  std::map<std::string, std::string> running;
  run.store.WithFile(kRunningFile, [&] {
    if (files.Exists(kRunningFile))
      running = DecodeFields(files.ReadAll(kRunningFile)).value_or(running);
  });
  LoadRaceDaySetup(run.store, run.book);
  run.book.TodayMMDD = run.store.clock.TodayMMDD();
  RaceDaySetup card = run.book.RaceDay;
  const bool resumed = running.count("card") && running.count("flag") &&
                       LeadingNumber(running["day"]) == run.state.raceday &&
                       DecodeCard(running["card"], card);
  if (!resumed) {
    if (!IsRaceDayDue(run.book.TodayMMDD, run.book.RaceDay.NextRaceDay)) return;
    const RaceDayTiming t = TimeRaceDay(run.book.TodayMMDD, run.book.RaceDay.NextRaceDay);
    running = {{"day", std::to_string(run.state.raceday)},
               {"card", EncodeCard(card)},
               {"flag", std::to_string(MonthEndFlagWhenRun(card.MonthEndFlag, t))}};
    run.store.WithFile(kRunningFile,
                       [&] { files.WriteWhole(kRunningFile, EncodeFields(running)); });
  }
  if (SameCard(run.book.RaceDay, card)) {
    LoadHorsesAndJockeys(run.store, run.book);
    RunRaceDay(run.call, run.store, run.book, run.players);
    ++run.report.racedays;
    LoadRaceDaySetup(run.store, run.book);
  }
  const int day = run.state.raceday;
  std::map<std::string, std::string> f{{"card", EncodeCard(card)},
                                       {"flag", running["flag"]},
                                       {"outcome", EncodeOutcome(OutcomeFromResults(run.store))},
                                       {"next", EncodeCard(run.book.RaceDay)}};
  const std::string result = EncodeFields(f);
  run.store.WithFile(ResultFile(day), [&] {
    files.MakeDirectory(kResultsDir);
    files.WriteWhole(ResultFile(day), result);
  });
  SendToMembers(run, PacketKind::kResult, day, result);
  run.state.raceday = day + 1;
  for (auto& [board, sent] : run.state.card_sent) sent = day + 1;
  SaveLeagueState(run.store, run.state);
  run.store.WithFile(kRunningFile, [&] { files.Remove(kRunningFile); });
  Say(run, "Race day " + std::to_string(day) + " run; results sent.");
}

// The member list goes to every board that has not had this one; a board
// dropped is told once, and hears nothing after.
void SendMemberList(Run& run) {
  const std::string text = MembersText(run.league.boards);
  const std::string digest = ListDigest(run.league);
  for (const LeagueBoard& b : run.league.boards) {
    if (b.number == run.league.this_board) continue;
    ListSent& sent = run.state.list_sent[b.number];
    if (sent.digest == "left" || (!b.left && sent.digest == digest)) continue;
    Send(run, b.number, PacketKind::kMembers, run.state.raceday, text);
    sent = {run.state.serial, b.left ? "left" : digest};
    SaveLeagueState(run.store, run.state);
    if (!b.left) continue;
    // The league's standings lose the board from this merge on.
    run.standings_in = true;
    Say(run, "Board " + std::to_string(b.number) + " told it has left the league.");
  }
}

void Coordinate(Run& run) {
  SendCardsToNewMembers(run);
  SendMemberList(run);
  const int before = run.report.racedays;
  RunDueRaceDay(run);
  if (!run.standings_in && run.report.racedays == before) return;
  const std::string own = BoardStandingsText(run.store, run.state.raceday - 1);
  run.store.WithFile(BoardStandingsFile(run.league.this_board), [&] {
    run.store.files.WriteWhole(BoardStandingsFile(run.league.this_board), own);
  });
  const std::string merged = MergeStandings(run.store, run.league, run.state.raceday - 1);
  run.store.WithFile(kLeagueStandingsFile,
                     [&] { run.store.files.WriteWhole(kLeagueStandingsFile, merged); });
  SendToMembers(run, PacketKind::kLeague, run.state.raceday - 1, merged);
}

// A member that holds results (or a card) it cannot apply for want of an
// earlier one asks the coordinator for it: once, and again only when the
// quiet days have passed without it.
void AskForWhatIsLacking(Run& run) {
  if (run.lacking < 0) return;
  const std::string today = run.store.clock.DateText();
  if (run.state.asked_day == run.lacking &&
      DayIndex(today) - DayIndex(run.state.asked_on) <= run.league.quiet_days)
    return;
  Send(run, run.league.coordinator, PacketKind::kRequest, run.lacking,
       EncodeFields({{"list", ListDigest(run.league)}}));
  run.state.asked_day = run.lacking;
  run.state.asked_on = today;
  SaveLeagueState(run.store, run.state);
  Say(run, run.lacking == 0 ? std::string("Asked the coordinator for its card.")
                            : "Asked the coordinator for race day " + std::to_string(run.lacking) +
                                  "'s results.");
}

// Dropped by the coordinator: the league file goes aside and the board is
// one on its own again. The card on offer, with the bets on it, becomes its
// own next race day: nobody's money is lost.
void Leave(Run& run) {
  SaveLeagueState(run.store, run.state);
  run.store.WithFile(kLeagueFile, [&] { run.store.files.Rename(kLeagueFile, kLeftLeagueFile); });
  const std::string said =
      "This board has left league " + run.league.name + ": its race days are its own again.";
  LogNotice(run.store, "League: " + said);
  Say(run, said);
}

void Member(Run& run) {
  const std::string quiet = LeagueSilenceText(run.store);
  // Silent past the quiet days: what the coordinator sent may be lost (the
  // list that told this board it was dropped, too), so it asks.
  if (!quiet.empty() && run.lacking < 0) run.lacking = run.state.raceday;
  AskForWhatIsLacking(run);
  if (const int due = run.state.standings_due; due > 0) {
    // Cleared before the send, whose state save follows the staging.
    run.state.standings_due = 0;
    Send(run, run.league.coordinator, PacketKind::kStandings, due,
         BoardStandingsText(run.store, due));
  }
  if (!quiet.empty()) {
    run.report.new_fault = true;
    LogNotice(run.store, "League: " + quiet);
    Say(run, quiet);
  }
}

// The race day's pages link to league.html only when it is there: a run
// whose race day comes before the board's first league page writes the
// page first (the end of the run writes it again, up to date).
void WriteLeaguePageFirst(Run& run) {
  const std::string dir = LoadWebSettings(run.store).Dir;
  if (dir.empty()) return;
  bool there = false;
  try {
    there = run.store.files.Exists(Join(dir, kLeagueWebPage));
  } catch (const GameError&) {
    return;  // a web directory that cannot be looked in takes no page either
  }
  if (!there) WriteLeagueWebPage(run.store, run.league, run.book, run.state.raceday);
}

}  // namespace

LeagueFile LoadLeagueFile(GameStore& store) {
  std::string text;
  store.WithFile(kLeagueFile, [&] { text = store.files.ReadAll(kLeagueFile, 1 << 20); });
  return ParseLeagueFile(text);
}

LeagueRunReport RunLeague(const CallInfo& call, GameStore& store, RaceBook& book,
                          PlayerBook& players) {
  Run run{
      call, store, book, players, LoadLeagueFile(store), LoadSecret(store), LoadLeagueState(store),
      {}};
  // One league run at a time, and no caller's bet between a race day and
  // the card after it.
  ExclusiveGameLock lock(store, kLeagueFile);
  run.state = LoadLeagueState(store);
  SendLeftovers(run);
  if (!run.league.ThisBoardLeft()) {
    WriteLeaguePageFirst(run);
    std::vector<Inbound> work = ReadInbound(run);
    ApplyInbound(run, work);
  }
  if (run.league.ThisBoardLeft()) {
    Leave(run);
    HandToMailer(run);
    return run.report;
  }
  if (run.league.Coordinating()) {
    Coordinate(run);
  } else {
    Member(run);
  }
  if (run.standings_in || run.report.racedays > 0) WriteLeagueBulletin(store, run.league);
  WriteLeagueWebPage(store, run.league, book, run.state.raceday);
  SaveLeagueState(store, run.state);
  HandToMailer(run);
  return run.report;
}

std::string MakeLeagueKeys(GameStore& store, bool& made) {
  made = false;
  std::string hex;
  store.WithFile(kLeagueKeyFile, [&] {
    if (store.files.Exists(kLeagueKeyFile)) {
      hex = HexOf(PublicKeyOf(LoadSecret(store)));
      return;
    }
    const SigningKeys keys = MakeSigningKeys();
    store.files.WriteSecret(kLeagueKeyFile, HexOf(keys.secret_key) + "\n");
    hex = HexOf(keys.public_key);
    made = true;
  });
  return hex;
}

std::string DropLeagueBoard(GameStore& store, int board) {
  ExclusiveGameLock lock(store, kLeagueFile);
  std::string text;
  store.WithFile(kLeagueFile, [&] { text = store.files.ReadAll(kLeagueFile, 1 << 20); });
  const LeagueFile league = ParseLeagueFile(text);
  if (!league.Coordinating()) return "Only the coordinator drops a board from the league.";
  if (board == league.coordinator) return "The coordinator cannot leave its own league.";
  if (league.Board(board) == nullptr)
    return "Board " + std::to_string(board) + " is not in the league file.";
  if (!league.Member(board)) return {};
  store.WithFile(kLeagueFile,
                 [&] { store.files.WriteWhole(kLeagueFile, WithBoardLeft(text, board)); });
  return {};
}

std::string LeagueSilenceText(GameStore& store) {
  if (!InLeague(store)) return {};
  LeagueFile league;
  try {
    league = LoadLeagueFile(store);
  } catch (const GameError&) {
    return {};  // the sysop's run says what is wrong with it
  }
  if (league.Coordinating() || league.quiet_days <= 0) return {};
  const LeagueState s = LoadLeagueState(store);
  const auto it = s.heard.find(league.coordinator);
  if (it == s.heard.end()) return {};
  const int64_t days = DayIndex(store.clock.DateText()) - DayIndex(it->second);
  if (days <= league.quiet_days) return {};
  return "No word from the league since " + it->second + ".";
}

std::string LeagueStatusText(GameStore& store) {
  const LeagueFile league = LoadLeagueFile(store);
  const LeagueState s = LoadLeagueState(store);
  std::string t = "League " + league.name + ": this board is " + std::to_string(league.this_board) +
                  (league.Coordinating() ? ", the coordinator" : ", a member") + ".\n";
  t += "Race day on offer: " +
       (s.raceday == 0 ? std::string("none yet") : std::to_string(s.raceday)) + ".\n";
  for (const LeagueBoard& b : league.boards) {
    const auto heard = s.heard.find(b.number);
    t += "  board " + std::to_string(b.number) + " " + b.address +
         (b.number == league.coordinator ? " (coordinator)" : "") + (b.left ? " (left)" : "") +
         ": last packet " + (heard == s.heard.end() ? std::string("never") : heard->second) + "\n";
  }
  std::vector<std::string> held, refused;
  // Folders a first run has not made yet hold nothing.
  try {
    held = store.files.ListFiles(kHeldDir);
  } catch (const GameError&) {
  }
  try {
    refused = store.files.ListFiles(kRefusedDir);
  } catch (const GameError&) {
  }
  t += "Held for a later race day: " + std::to_string(held.size()) + " packet(s).\n";
  t += "Refused: " + std::to_string(s.faults) + " packet(s); " + std::to_string(refused.size()) +
       " kept in " + kRefusedDir + ".\n";
  if (const std::string quiet = LeagueSilenceText(store); !quiet.empty()) t += quiet + "\n";
  return t;
}

}  // namespace tv
