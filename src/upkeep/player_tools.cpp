/*
 * Lists, finds and shows players, and renames, deletes or sets the purse of one. The looks go
 * through ForEachRecord under a shared hold of the lock. The changes go through ChangeRecord,
 * which finds the record by name under the exclusive lock, refuses a damaged one and writes the
 * changed one. Typed names are turned into code page 437 first, so they are compared in the form
 * the file holds. A step under the lock may be tried again, so it starts its results afresh; the
 * outcome of a change is told and logged only after that step, when a record number came back.
 */
#include "upkeep/player_tools.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/formats.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "upkeep/game_check.h"

namespace tv {

namespace {

bool Named(const PlayerRecord& p) {
  return p.Signature[0] == 240 && p.Signature[1] == 253 && !TrimRight(p.Name).empty();
}

// Summed in 64 bits, so that several large stakes cannot overflow the total.
int64_t OpenBets(const PlayerRecord& p) {
  int64_t sum = 0;
  for (int race = 1; race <= RaceCountConst; ++race) sum += p.BetAmount[static_cast<size_t>(race)];
  return sum;
}

// Races without a stake are left out: stakes on races 1 and 3 give "race 1 $50 on horse 7, race 3
// $20 on horse 12". ShowPlayer also passes a copy of the record carrying the last race day's bets.
std::string BetsText(const PlayerRecord& p) {
  std::string out;
  for (int race = 1; race <= RaceCountConst; ++race) {
    const auto r = static_cast<size_t>(race);
    if (p.BetAmount[r] <= 0) continue;
    out += std::string(out.empty() ? "" : ", ") + "race " + std::to_string(race) + " $" +
           std::to_string(p.BetAmount[r]) + " on horse " + std::to_string(p.BetHorse[r]);
  }
  return out.empty() ? "none" : out;
}

// Unlike BetsText this writes an entry for every race, with a stake of 0 where there is no bet, so
// the bets array has the same length for each player.
std::string JsonPlayer(int n, const PlayerRecord& p) {
  std::string bets = "[";
  for (int race = 1; race <= RaceCountConst; ++race) {
    const auto r = static_cast<size_t>(race);
    bets += std::string(race > 1 ? "," : "") + "{\"race\":" + std::to_string(race) +
            ",\"stake\":" + std::to_string(p.BetAmount[r]) +
            ",\"horse\":" + std::to_string(p.BetHorse[r]) + "}";
  }
  return "{\"record\":" + std::to_string(n) + ",\"name\":" + JsonUtf8(ShownName(p.Name)) +
         ",\"purse\":" + std::to_string(p.Purse) + ",\"bets\":" + bets + "]" +
         ",\"active\":" + (p.ActiveFlag == 1 ? "true" : "false") + "}";
}

std::string ListLine(int n, const PlayerRecord& p) {
  return std::to_string(n) + "\t" + ShownName(p.Name) + "\t$" + std::to_string(p.Purse) +
         "\tbets $" + std::to_string(OpenBets(p)) + "\t" +
         (p.ActiveFlag == 1 ? "active" : "not active");
}

// Each record of the player file as the game reads it, in order, one
// chunk at a time (memory for a chunk, not for every player): fn(record
// number, its bytes), until it returns true. Inside an operation holding
// the lock.
void ForEachRecord(GameStore& store, const std::function<bool(int, std::string_view)>& fn) {
  ForEachPlayerChunk(store, PlayerFileNow(store), [&](std::string& chunk, int64_t first) {
    // The record number is the chunk's first number plus the place within the chunk: with 128-byte
    // records and first 101, the record at byte 256 is 101 + 2 = 103. Returning true ends the walk
    // over later chunks too.
    for (size_t at = 0; at + PlayerRecordSize <= chunk.size(); at += PlayerRecordSize)
      if (fn(static_cast<int>(first + static_cast<int64_t>(at / PlayerRecordSize)),
             std::string_view(chunk).substr(at, PlayerRecordSize)))
        return true;
    return false;
  });
}

// The first named player `wanted` takes, decoded into `p`: its record
// number, or 0. Inside an operation holding the lock.
int FindPlayer(GameStore& store, const std::function<bool(const PlayerRecord&)>& wanted,
               PlayerRecord& p) {
  int found = 0;
  ForEachRecord(store, [&](int n, std::string_view rec) {
    // p is the buffer for each record gone through, so it holds the player only when the number
    // returned is not 0; otherwise it is left with the last record read.
    DecodePlayerInto(rec, p);
    if (Named(p) && wanted(p)) found = n;
    return found != 0;
  });
  return found;
}

// The players that `keep` takes, as a list.
ToolResult Listing(GameStore& store, bool json,
                   const std::function<bool(const PlayerRecord&)>& keep) {
  ToolResult r;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    // Lines from a try that was broken off must not stay in the list, so the result, the JSON text
    // and the comma flag all start again here.
    r = ToolResult{};
    std::string out = "[";
    bool first = true;
    PlayerRecord p;
    ForEachRecord(store, [&](int n, std::string_view rec) {
      DecodePlayerInto(rec, p);
      if (!Named(p) || !keep(p)) return false;
      if (json) {
        out += std::string(first ? "" : ",") + JsonPlayer(n, p);
      } else {
        r.Line(ListLine(n, p));
      }
      // Cleared only for a player who was listed, so records filtered out before the first match
      // leave no stray comma.
      first = false;
      return false;
    });
    if (json) r.Line(out + "]");
  });
  return r;
}

// The cast is needed because tolower is undefined for negative values other than EOF, which a
// signed char above 127 would give. Which letters beyond A to Z are folded depends on the C
// locale.
std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The name field for a name the sysop typed, or nothing (and the refusal
// said) when no field can hold it.
std::optional<std::string> FieldFor(ToolResult& r, const std::string& typed) {
  std::string cp437;
  const std::string name = TrimRight(typed);
  if (!FileName(name, cp437)) {
    r.Refuse("the name " + name + " holds a character the player file cannot hold");
    return std::nullopt;
  }
  // The length is measured after the conversion: an accented letter such as é takes two bytes in
  // UTF-8 but one in the file, so the typed text could look too long when the name fits.
  if (cp437.empty() || cp437.size() > static_cast<size_t>(NameWidth)) {
    r.Refuse("a player's name is 1 to " + std::to_string(NameWidth) + " characters: " + name);
    return std::nullopt;
  }
  return cp437;
}

// Whether a record of the player file holds the name field `field`.
using NameTaken = std::function<bool(const std::string& field)>;

// One record changed under the exclusive lock: the file read as the game
// reads it, in chunks, the player found by name there, `change` made to the
// record (it may refuse), the record written through the redo slot. Returns
// the record number written, or 0.
int ChangeRecord(GameStore& store, ToolResult& r, const std::string& name,
                 const std::function<bool(const NameTaken& taken, PlayerRecord&)>& change) {
  const std::optional<std::string> field = FieldFor(r, name);
  if (!field) return 0;
  // Reads the file again at each call. `change` calls it inside the exclusive lock, so the answer
  // still holds when the record is written.
  const NameTaken taken = [&store](const std::string& wanted) {
    bool found = false;
    ForEachPlayerChunk(store, PlayerFileNow(store), [&](std::string& chunk, int64_t) {
      found = FindName(chunk, wanted) != 0;
      return found;
    });
    return found;
  };
  int written = 0;
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    written = 0;
    r = ToolResult{};
    // Comes before the search, so that the record found and copied below is from the settled file.
    SettlePlayerFile(store);
    int n = 0;
    std::string bytes;
    ForEachRecord(store, [&](int k, std::string_view rec) {
      // Only the name field is compared, not the signature, so a record damaged elsewhere is still
      // found here and told as damaged below, not as unknown.
      if (RecordName(rec) != NameField(*field)) return false;
      n = k;
      // Copied, because the view points into a chunk that is gone once the walk ends.
      bytes.assign(rec);
      return true;
    });
    if (n == 0) {
      r.Refuse("no player named " + TrimRight(name));
      return;
    }
    // With the highest horse count, a stake on a horse the horse file lacks is not held against
    // the record, and the player can still be changed.
    if (!RecordFaults(bytes, INT16_MAX).empty()) {
      r.Refuse(std::string(kPlayerFile) + " record " + std::to_string(n) +
               " is damaged: trotvane CHECK says what to do");
      return;
    }
    PlayerRecord p = DecodePlayer(bytes);
    // A `change` that returns false has put its refusal in r; nothing is written and the caller
    // gets 0.
    if (!change(taken, p)) return;
    WritePlayer(store, n, p);
    written = n;
  });
  return written;
}

}  // namespace

ToolResult ListPlayers(GameStore& store, bool json) {
  // Vacant and unsigned records are still left out, as Listing tests Named before it asks `keep`.
  return Listing(store, json, [](const PlayerRecord&) { return true; });
}

ToolResult FindPlayers(GameStore& store, const std::string& part, bool json) {
  std::string cp437;
  ToolResult r;
  if (!FileName(part, cp437)) {
    r.Refuse("no player's name holds " + part);
    return r;
  }
  const std::string wanted = Folded(cp437);
  r = Listing(store, json, [&](const PlayerRecord& p) {
    return Folded(p.Name).find(wanted) != std::string::npos;
  });
  // Finding nobody is a refusal in text only; with json the answer is an empty array.
  if (!json && r.out.empty()) r.Refuse("no player's name holds " + part);
  return r;
}

ToolResult ShowPlayer(GameStore& store, const std::string& name, bool json) {
  ToolResult r;
  const std::optional<std::string> field = FieldFor(r, name);
  if (!field) return r;
  PlayerRecord p;
  int n = 0;
  store.WithLock(kPlayerFile, LockMode::kShared, [&] {
    // The whole name must match, letter case included: "ann" does not show "Ann", though
    // FindPlayers would list her.
    n = FindPlayer(
        store, [&](const PlayerRecord& q) { return TrimRight(q.Name) == *field; }, p);
  });
  if (n == 0) {
    r.Refuse("no player named " + TrimRight(name));
    return r;
  }
  if (json) {
    r.Line(JsonPlayer(n, p));
    return r;
  }
  r.Line("Record: " + std::to_string(n));
  r.Line("Name: " + ShownName(p.Name));
  r.Line("Purse: $" + std::to_string(p.Purse));
  r.Line("Bets on the book: " + BetsText(p));
  // A copy with the old bets put in the place of the open ones, so BetsText can word both.
  PlayerRecord last = p;
  last.BetAmount = p.LastBetAmount;
  last.BetHorse = p.LastBetHorse;
  r.Line("Bets on the last race day: " + BetsText(last));
  r.Line(std::string("Active this month: ") + (p.ActiveFlag == 1 ? "yes" : "no"));
  return r;
}

ToolResult RenamePlayer(GameStore& store, const std::string& from, const std::string& to) {
  ToolResult r;
  const std::optional<std::string> new_field = FieldFor(r, to);
  if (!new_field) return r;
  const int n = ChangeRecord(store, r, from, [&](const NameTaken& taken, PlayerRecord& p) {
    // Asked under the same exclusive lock as the write, so no other node can take the name in
    // between.
    if (taken(*new_field)) {
      r.Refuse("another player is named " + TrimRight(to) + " already");
      return false;
    }
    // A caller in the game under the old name goes on under the new one.
    KeepFormerName(p, p.Name);
    // Has to follow KeepFormerName, which is given the old name out of this very field.
    p.Name = NameField(*new_field);
    return true;
  });
  if (n == 0) return r;
  r.Line("Renamed record " + std::to_string(n) + ": " + TrimRight(from) + " is " + TrimRight(to) +
         " now (purse and bets kept).");
  LogNotice(store, "Player renamed by the sysop: " + std::string(kPlayerFile) + " record " +
                       std::to_string(n) + ", " + TrimRight(from) + " to " + TrimRight(to));
  return r;
}

ToolResult DeletePlayer(GameStore& store, const std::string& name) {
  ToolResult r;
  const int n = ChangeRecord(store, r, name, [](const NameTaken&, PlayerRecord& p) {
    // Taken before the reset wipes it. KeepFormerName in turn must come after the reset, or the
    // note it makes in the record would be wiped too.
    const std::string was = p.Name;
    p = PlayerRecord{};
    // Set outright, so a vacant record holds no money whatever purse a fresh PlayerRecord starts
    // with.
    p.Purse = 0;
    // A caller in the game under that name bets no more.
    KeepFormerName(p, was);
    return true;
  });
  if (n == 0) return r;
  r.Line("Deleted " + TrimRight(name) + ": record " + std::to_string(n) + " is vacant now.");
  LogNotice(store, "Player deleted by the sysop: " + std::string(kPlayerFile) + " record " +
                       std::to_string(n) + ", " + TrimRight(name) + ", made vacant");
  return r;
}

ToolResult SetPurse(GameStore& store, const std::string& name, const std::string& amount) {
  ToolResult r;
  int32_t dollars = 0;
  const auto [end, ec] = std::from_chars(amount.data(), amount.data() + amount.size(), dollars);
  // The end test refuses "12abc", where the parse stops after 12. 2147483648 comes back as an
  // error because it does not fit, "+5" and " 5" because from_chars takes neither a plus nor
  // leading blanks, and "-1" parses but is below 0.
  if (ec != std::errc{} || end != amount.data() + amount.size() || dollars < 0) {
    r.Refuse("a purse is a whole number of dollars from 0 to 2147483647: " + amount);
    return r;
  }
  int32_t before = 0;
  const int n = ChangeRecord(store, r, name, [&](const NameTaken&, PlayerRecord& p) {
    // Read from the record under the lock, so the old purse told and logged is the one this write
    // replaced.
    before = p.Purse;
    p.Purse = dollars;
    return true;
  });
  if (n == 0) return r;
  r.Line("Purse of " + TrimRight(name) + " (record " + std::to_string(n) + "): $" +
         std::to_string(before) + " is $" + std::to_string(dollars) + " now.");
  LogNotice(store, "Purse set by the sysop: " + std::string(kPlayerFile) + " record " +
                       std::to_string(n) + ", " + TrimRight(name) + ", $" + std::to_string(before) +
                       " to $" + std::to_string(dollars));
  return r;
}

}  // namespace tv
