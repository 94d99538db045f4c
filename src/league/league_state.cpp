/*
 * Keeps what a board remembers between league runs and judges each incoming packet against it. The
 * state is a text of keyword lines, written and read back by a matching pair of functions. The
 * packet check goes from reading the packet to proving its sender, then to the sender's rights,
 * and last to the serials already applied. It changes no state: recording a packet as applied and
 * saving the state are left to the caller.
 */
#include "league/league_state.h"

#include <cstdio>
#include <sstream>

#include "data/game_store.h"
#include "platform/signing.h"

namespace tv {

namespace {

constexpr const char* kStateFile = "league/state";

PacketCheck Refused(std::string why) {
  PacketCheck c;
  c.verdict = Verdict::kRefused;
  c.reason = std::move(why);
  return c;
}

// Empty when the packet may be sent; otherwise the reason for refusing it. Kinds reserved for the
// coordinator are refused from other boards, and the remaining kinds are refused from the
// coordinator. The addressee is looked at last.
std::string WhoMaySend(const LeagueFile& league, const PacketHeader& h) {
  if (CoordinatorsKind(h.kind) && h.from != league.coordinator)
    return (h.kind == PacketKind::kMembers ? std::string("a member list")
                                           : std::string("a ") + PacketKindWord(h.kind)) +
           " from board " + std::to_string(h.from) + ", not the coordinator";
  if (!CoordinatorsKind(h.kind) && h.from == league.coordinator)
    return h.kind == PacketKind::kRequest ? "a request from the coordinator"
                                          : "standings from the coordinator";
  if (h.to != league.this_board) return "for board " + std::to_string(h.to) + ", not this one";
  return {};
}

}  // namespace

// DecodeState splits at white space, so the digests and dates written here must be single words
// and not empty.
std::string EncodeState(const LeagueState& s) {
  std::string t = "serial " + std::to_string(s.serial) + "\nraceday " + std::to_string(s.raceday) +
                  "\nfaults " + std::to_string(s.faults) + "\n";
  for (const auto& [key, mark] : s.applied)
    t += "applied " + std::to_string(key.first) + " " + std::to_string(key.second) + " " +
         std::to_string(mark.serial) + " " + mark.digest + "\n";
  for (const auto& [board, date] : s.heard)
    t += "heard " + std::to_string(board) + " " + date + "\n";
  for (const auto& [board, day] : s.card_sent)
    t += "card " + std::to_string(board) + " " + std::to_string(day) + "\n";
  for (const auto& [board, sent] : s.list_sent)
    t += "list " + std::to_string(board) + " " + std::to_string(sent.serial) + " " + sent.digest +
         "\n";
  // Race day 0 can be asked for, so a negative number means nothing was asked. For standings due,
  // 0 already means none.
  if (s.asked_day >= 0) t += "asked " + std::to_string(s.asked_day) + " " + s.asked_on + "\n";
  if (s.standings_due > 0) t += "due " + std::to_string(s.standings_due) + "\n";
  return t;
}

// An empty text gives the default state. Lines may come in any order, and a repeated key
// overwrites the earlier entry.
LeagueState DecodeState(const std::string& text) {
  LeagueState s;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "serial") {
      in >> s.serial;
    } else if (word == "raceday") {
      in >> s.raceday;
    } else if (word == "faults") {
      in >> s.faults;
    } else if (word == "applied") {
      int from = 0, kind = 0;
      AppliedMark m;
      in >> from >> kind >> m.serial >> m.digest;
      s.applied[{from, kind}] = m;
    } else if (word == "heard") {
      // In C++17 the left side of >> is evaluated first, so the board number is read before it is
      // used as the map key. The card line below relies on the same order.
      int board = 0;
      in >> board >> s.heard[board];
    } else if (word == "card") {
      int board = 0;
      in >> board >> s.card_sent[board];
    } else if (word == "list") {
      int board = 0;
      ListSent sent;
      in >> board >> sent.serial >> sent.digest;
      s.list_sent[board] = sent;
    } else if (word == "asked") {
      in >> s.asked_day >> s.asked_on;
    } else if (word == "due") {
      in >> s.standings_due;
    } else {
      std::string rest;
      std::getline(in, rest);  // a word of a later door: skipped
    }
  }
  return s;
}

LeagueState LoadLeagueState(GameStore& store) {
  return DecodeState(store.ReadUnlocked(kStateFile));
}

void SaveLeagueState(GameStore& store, const LeagueState& s) {
  store.WithFile(kStateFile, [&] {
    // The directory must exist before the state file can be written into it.
    store.files.MakeDirectory(kLeagueDir);
    store.files.WriteWhole(kStateFile, EncodeState(s));
  });
}

PacketCheck CheckPacket(const LeagueFile& league, const LeagueState& state,
                        std::string_view bytes) {
  // The order matters: the sender must be looked up to find the key, and the checks after the
  // signature can then rely on the packet coming from that board.
  PacketRead read = DecodePacket(bytes);
  if (!read.packet) return Refused(read.reason);
  const PacketHeader& h = read.packet->header;
  if (h.league != league.name) return Refused("for league " + h.league);
  const LeagueBoard* sender = league.Board(h.from);
  if (sender == nullptr) return Refused("from board " + std::to_string(h.from) + ", unknown");
  if (!SignatureValid(read.packet->signed_bytes, read.packet->signature, sender->public_key))
    return Refused("bad signature (board " + std::to_string(h.from) + ")");
  if (sender->left) {
    PacketCheck c = Refused("from board " + std::to_string(h.from) + ", which has left");
    // Set only after the signature has been verified, so the caller knows that the departed board
    // itself sent this.
    c.left_board = h.from;
    return c;
  }
  if (const std::string why = WhoMaySend(league, h); !why.empty()) return Refused(why);
  PacketCheck c;
  c.digest = HexOf(Sha256(bytes));
  // Serials are compared per sender and kind. With serial 7 applied, 8 is new, 7 with the same
  // digest is a duplicate, and 7 with other contents is refused. Serial 6 is refused even when it
  // is an exact resend.
  const auto it = state.applied.find({h.from, static_cast<int>(h.kind)});
  if (it != state.applied.end() && h.serial <= it->second.serial) {
    if (h.serial == it->second.serial && c.digest == it->second.digest) {
      c.verdict = Verdict::kDuplicate;
      return c;
    }
    return Refused("older than one applied (serial " + std::to_string(h.serial) + ", applied " +
                   std::to_string(it->second.serial) + ")");
  }
  c.verdict = Verdict::kNew;
  // h refers into the packet being moved, so this comes after its last use. Only a new packet is
  // handed over; a duplicate or refused one is returned without it.
  c.packet = std::move(read.packet);
  return c;
}

// Turns a month-day-year date into a day count, so that two dates can be subtracted. 01-01-1970 is
// 0 and 03-01-1970 is 59. Text that does not give three numbers, or a month outside 1 to 12,
// returns -1.
int64_t DayIndex(const std::string& date) {
  int m = 0, d = 0, y = 0;
  if (std::sscanf(date.c_str(), "%d-%d-%d", &m, &d, &y) != 3 || m < 1 || m > 12) return -1;
  // Days from the civil date (H. Hinnant's algorithm).
  y -= m <= 2 ? 1 : 0;
  // Division in C++ rounds toward zero, so negative years are shifted first to land in the right
  // 400-year block.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Years are counted from March, which puts the leap day at the end: March 1 is day 0 and January
  // 1 is day 306.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

}  // namespace tv
