// The journal's format, field by field. After the first line every field
// is "TAG LENGTH\n", LENGTH bytes and "\n"; the fields stand in the order
// of the table below, the bulletins as a "path" and a "text" field each,
// and an "end" field closes a whole journal. Numbers are decimal, each
// followed by a blank; unsigned ones go as their signed images. A reader
// passes over a tag it does not know.
#include "raceday/race_day_journal.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "base/trap.h"
#include "data/game_store.h"

namespace tv {

namespace {

constexpr const char* kJournal = "tvrace.jnl";
constexpr std::string_view kJournalMagic = "TROTVANE RACE DAY 2\n";

// What a journal being read has gathered so far.
struct Reading {
  RaceDayJournal j;
  std::string pending_path;  // a bulletin's path, waiting for its text
  bool ended = false;
};

void PutBlob(std::string& out, std::string_view tag, const std::string& data) {
  out.append(tag);
  out += " " + std::to_string(data.size()) + "\n";
  out += data;
  out += "\n";
}

std::string Numbers(const std::vector<int64_t>& v) {
  std::string s;
  for (int64_t n : v) s += std::to_string(n) + " ";
  return s;
}

// Throws on a number that is not one: the journal is then not read.
std::vector<int64_t> ParseNumbers(const std::string& s) {
  std::vector<int64_t> v;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t end = s.find(' ', pos);
    if (end == std::string::npos) break;
    v.push_back(std::stoll(s.substr(pos, end - pos)));
    pos = end + 1;
  }
  return v;
}

// The numbers of the decided races and of the next race day, in their
// order on disk: `each` is called with every one of them.
template <class Outcome, class Each>
void EachRaceNumber(Outcome& o, Each each) {
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int p = 1; p <= GateCount; ++p) {
      each(o.GateScore[r][p]);
      each(o.FinishHorse[r][p]);
    }
}

template <class Setup, class Each>
void EachNextNumber(Setup& s, Each each) {
  each(s.NextRaceDay);
  each(s.MonthEndFlag);
  each(s.Weather);
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int g = 1; g <= GateCount; ++g) {
      auto& e = s.Gates[r][g];
      each(e.HorseIndex);
      each(e.JockeyIndex);
      each(e.Odds);
    }
}

// Exactly as many numbers as the walk visits, or the field is not read.
template <class Walk, class Of>
bool TakeNumbers(const std::string& blob, Of& of, Walk walk) {
  const std::vector<int64_t> v = ParseNumbers(blob);
  size_t want = 0;
  walk(of, [&](int&) { ++want; });
  if (v.size() != want) return false;
  size_t k = 0;
  walk(of, [&](int& n) { n = static_cast<int>(v[k++]); });
  return true;
}

template <std::string RaceDayJournal::*Text>
std::string PutText(const RaceDayJournal& j) {
  return j.*Text;
}

template <std::string RaceDayJournal::*Text>
bool TakeText(const std::string& blob, Reading& r) {
  r.j.*Text = blob;
  return true;
}

std::string PutFlag(const RaceDayJournal& j) { return std::to_string(j.month_end_flag); }

bool TakeFlag(const std::string& blob, Reading& r) {
  r.j.month_end_flag = std::stoi(blob);
  return true;
}

std::string PutRaces(const RaceDayJournal& j) {
  std::vector<int64_t> v;
  EachRaceNumber(j.outcome, [&](int n) { v.push_back(n); });
  return Numbers(v);
}

bool TakeRaces(const std::string& blob, Reading& r) {
  return TakeNumbers(blob, r.j.outcome, [](auto& o, auto each) { EachRaceNumber(o, each); });
}

std::string PutHorses(const RaceDayJournal& j) {
  std::vector<int64_t> v;
  for (const auto& [wins, races] : j.horse_counts) v.insert(v.end(), {wins, races});
  return Numbers(v);
}

bool TakeHorses(const std::string& blob, Reading& r) {
  const std::vector<int64_t> v = ParseNumbers(blob);
  for (size_t k = 0; k + 1 < v.size(); k += 2)
    r.j.horse_counts.emplace_back(static_cast<int>(v[k]), static_cast<int>(v[k + 1]));
  return true;
}

std::string PutPlayers(const RaceDayJournal& j) {
  return Numbers({j.players_existed ? 1 : 0, static_cast<int64_t>(j.players.device),
                  static_cast<int64_t>(j.players.inode), j.count_before,
                  static_cast<int64_t>(j.print_before), j.count_after,
                  static_cast<int64_t>(j.print_after)});
}

bool TakePlayers(const std::string& blob, Reading& r) {
  const std::vector<int64_t> v = ParseNumbers(blob);
  if (v.size() != 7) return false;
  RaceDayJournal& j = r.j;
  j.players_existed = v[0] != 0;
  j.players = FileIdentity{static_cast<uint64_t>(v[1]), static_cast<uint64_t>(v[2])};
  j.count_before = v[3];
  j.print_before = static_cast<uint64_t>(v[4]);
  j.count_after = v[5];
  j.print_after = static_cast<uint64_t>(v[6]);
  return true;
}

// Written only for the kind an earlier version cannot read: its journals
// keep their bytes.
void PutPrintKind(const RaceDayJournal& j, std::string& out) {
  if (j.print_kind != PrintKind::kBytes)
    PutBlob(out, "prints", std::to_string(static_cast<int>(j.print_kind)));
}

bool TakePrintKind(const std::string& blob, Reading& r) {
  const int kind = std::stoi(blob);
  if (kind != static_cast<int>(PrintKind::kBytes) && kind != static_cast<int>(PrintKind::kWords))
    return false;
  r.j.print_kind = static_cast<PrintKind>(kind);
  return true;
}

std::string PutNext(const RaceDayJournal& j) {
  std::vector<int64_t> v;
  EachNextNumber(j.next, [&](int n) { v.push_back(n); });
  return Numbers(v);
}

bool TakeNext(const std::string& blob, Reading& r) {
  return TakeNumbers(blob, r.j.next, [](auto& s, auto each) { EachNextNumber(s, each); });
}

// The bulletins are pairs of fields, one pair each.
void PutBulletins(const RaceDayJournal& j, std::string& out) {
  for (const auto& [path, text] : j.bulletins) {
    PutBlob(out, "path", path);
    PutBlob(out, "text", text);
  }
}

bool TakePath(const std::string& blob, Reading& r) {
  r.pending_path = blob;
  return true;
}

bool TakeBulletinText(const std::string& blob, Reading& r) {
  r.j.bulletins.emplace_back(r.pending_path, blob);
  return true;
}

std::string PutEnd(const RaceDayJournal&) { return ""; }

bool TakeEnd(const std::string&, Reading& r) {
  r.ended = true;
  return true;
}

// A field: how it is written, as the one field of its tag (`put`) or as
// fields of its own (`put_fields`; none for one written with another), how
// it is read (false: the text is not a journal), and whether a journal
// without it is whole.
struct Field {
  std::string_view tag;
  std::string (*put)(const RaceDayJournal&);
  void (*put_fields)(const RaceDayJournal&, std::string&);
  bool (*take)(const std::string&, Reading&);
  bool required;
};

constexpr Field kFields[] = {
    {"setup", PutText<&RaceDayJournal::setup_bytes>, nullptr,
     TakeText<&RaceDayJournal::setup_bytes>, false},
    {"flag", PutFlag, nullptr, TakeFlag, false},
    {"races", PutRaces, nullptr, TakeRaces, false},
    {"horses", PutHorses, nullptr, TakeHorses, false},
    {"leader", PutText<&RaceDayJournal::leader_name>, nullptr,
     TakeText<&RaceDayJournal::leader_name>, false},
    {"purse", PutText<&RaceDayJournal::leader_purse>, nullptr,
     TakeText<&RaceDayJournal::leader_purse>, false},
    {"date", PutText<&RaceDayJournal::date>, nullptr, TakeText<&RaceDayJournal::date>, false},
    {"players", PutPlayers, nullptr, TakePlayers, true},
    {"prints", nullptr, PutPrintKind, TakePrintKind, false},
    {"next", PutNext, nullptr, TakeNext, true},
    {"path", nullptr, PutBulletins, TakePath, false},
    {"text", nullptr, nullptr, TakeBulletinText, false},
    {"end", PutEnd, nullptr, TakeEnd, true},
};

const Field* FieldOf(std::string_view tag) {
  for (const Field& f : kFields)
    if (f.tag == tag) return &f;
  return nullptr;
}

// The next field at `pos`: its tag and bytes, `pos` moved past it; false
// when what is there is not a whole field.
bool NextField(const std::string& data, size_t& pos, std::string& tag, std::string& blob) {
  const size_t eol = data.find('\n', pos);
  if (eol == std::string::npos) return false;
  const std::string head = data.substr(pos, eol - pos);
  const size_t blank = head.find(' ');
  if (blank == std::string::npos) return false;
  tag = head.substr(0, blank);
  const size_t len = std::stoul(head.substr(blank + 1));
  pos = eol + 1;
  if (pos + len + 1 > data.size() || data[pos + len] != '\n') return false;
  blob = data.substr(pos, len);
  pos += len + 1;
  return true;
}

}  // namespace

std::string EncodeJournal(const RaceDayJournal& j) {
  std::string out(kJournalMagic);
  for (const Field& f : kFields) {
    if (f.put) PutBlob(out, f.tag, f.put(j));
    if (f.put_fields) f.put_fields(j, out);
  }
  return out;
}

std::optional<RaceDayJournal> DecodeJournal(const std::string& data) {
  if (data.compare(0, kJournalMagic.size(), kJournalMagic) != 0) return {};
  Reading r;
  std::vector<std::string_view> seen;
  size_t pos = kJournalMagic.size();
  std::string tag, blob;
  try {
    while (pos < data.size() && !r.ended) {
      if (!NextField(data, pos, tag, blob)) return {};
      const Field* f = FieldOf(tag);
      if (!f) continue;
      if (!f->take(blob, r)) return {};
      seen.push_back(f->tag);
    }
  } catch (const std::exception&) {
    return {};
  }
  for (const Field& f : kFields)
    if (f.required && std::find(seen.begin(), seen.end(), f.tag) == seen.end()) return {};
  return std::move(r.j);
}

std::optional<RaceDayJournal> ReadJournal(GameStore& store, const std::string& setup_bytes,
                                          size_t horse_count) {
  std::string data;
  bool found = false;
  store.WithFile(kJournal, [&] {
    found = store.files.Exists(kJournal);
    if (found) data = store.files.ReadAll(kJournal);
  });
  if (!found) return {};
  std::optional<RaceDayJournal> j = DecodeJournal(data);
  if (!j || j->setup_bytes != setup_bytes) return {};
  if (j->horse_counts.size() != horse_count) return {};
  return j;
}

void WriteJournal(GameStore& store, const RaceDayJournal& j) {
  store.WithFile(kJournal, [&] { store.files.WriteWhole(kJournal, EncodeJournal(j)); });
}

void RemoveJournal(GameStore& store) {
  store.WithFile(kJournal, [&] {
    if (store.files.Exists(kJournal)) store.files.Remove(kJournal);
  });
}

}  // namespace tv
