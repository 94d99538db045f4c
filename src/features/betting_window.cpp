// The betting window: the race, the gate, the stake within the track rules
// and the purse, and the bet written to the caller's record at once. Also
// the player box of the main screen.
#include "features/betting_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "control/caller_io.h"
#include "control/error_trap.h"
#include "control/game.h"
#include "data/game_files.h"
#include "door/terminal.h"
#include "features/features.h"
#include "features/horse_reviews.h"
#include "platform/files.h"
#include "base/money_date.h"

namespace tv {

namespace {

constexpr const char* kPlayerFile = "tvplayer.dta";
constexpr int kMinStake = 2;
constexpr int kMaxStake = 5000;
constexpr int kLastColumn = 80;


const GateEntry& GateOf(const Game& g, int race, int gate) {
  return g.RaceDay.Gates[static_cast<size_t>(race)][static_cast<size_t>(gate)];
}

// Y or Enter: true; N: false; other keys are passed over.
bool Confirmed(Game& g) {
  for (;;) {
    GetKey(g, true);
    if (g.KeyIn == "Y" || g.KeyIn == "\r") return true;
    if (g.KeyIn == "N") return false;
  }
}

void ShowAlreadyBet(Game& g, int race) {
  Send(g, White(g) + CursorCode(g, 11, 31) + "Your bet has been recorded for race " +
              TrimmedNumber(race) + "!");
  Send(g, White(g) + CursorCode(g, 12, 40) + "Sorry, no refunds!");
  PauseSeconds(g.clock, 3);
  ClearRows(g, 11);
}

void ShowPurseShort(Game& g, const std::string& typed) {
  ClearRows(g, 12);
  Send(g, White(g) + CursorCode(g, 12, 29) + "You don't have $" + Green(g) + typed + White(g) +
              " to bet with!");
  PauseSeconds(g.clock, 3);
}

void ShowOddsTable(Game& g, int race) {
  ClearRows(g, 3);
  Send(g, Green(g) + CursorCode(g, 3, 43) + "Race" + NumberText(race) + " Window");
  Send(g, Green(g) + CursorCode(g, 5, 29) + "Gate #  Horse                 Odds to Win");
  for (int gate = 1; gate <= GateCount; ++gate) {
    const GateEntry& e = GateOf(g, race, gate);
    const std::string& name = HorseOf(g, e.HorseIndex).Name;
    const int64_t odds = RoundHalfEven(e.Odds);
    const int fill = std::max<int>(0, 24 - static_cast<int>(name.size()) + (odds < 10 ? 1 : 0));
    Send(g, White(g) + CursorCode(g, 5 + gate, 30) + NumberText(gate) + "     " + Cyan(g) + name +
                std::string(static_cast<size_t>(fill), ' ') + Yellow(g) + NumberText(odds) +
                ":1");
  }
}

// The gate prompt: a gate 1..5, or 0 when the caller quit.
int ReadGate(Game& g) {
  for (;;) {
    ClearRows(g, 12);
    Send(g, Green(g) + CursorCode(g, 12, 31) + "Enter [" + White(g) + "Gate #" + Green(g) +
                "] of horse, or [" + White(g) + "Q" + Green(g) + "]uit:");
    GetKey(g, true);
    if (g.KeyIn == "Q") return 0;
    // A key that is not a digit counts as gate 0.
    const int gate =
        g.KeyIn.size() == 1 && g.KeyIn[0] >= '0' && g.KeyIn[0] <= '9' ? g.KeyIn[0] - '0' : 0;
    ClearRows(g, 12);
    if (gate >= 1 && gate <= GateCount) return gate;
    Send(g, White(g) + CursorCode(g, 12, 30) + "You must choose a number between 1 and 5.");
    PauseSeconds(g.clock, 3);
    // The message goes first; the prompt then clears its row again.
    ClearRows(g, 12);
  }
}

// Digits up to Enter, with Backspace. The text has no length limit; only
// the digits that fit on the line are echoed.
std::string ReadStake(Game& g) {
  std::string text;
  for (;;) {
    GetKey(g, true);
    const std::string& k = g.KeyIn;
    if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') {
      text += k;
      const int column = 59 + static_cast<int>(text.size());
      if (column < kLastColumn) Send(g, White(g) + CursorCode(g, 12, column) + k);
    } else if (k == "\b" || k == "\x7f") {
      // Many terminals send DEL for the Backspace key.
      if (text.empty()) continue;
      text.pop_back();
      const int column = 61 + static_cast<int>(text.size());
      if (column <= kLastColumn) Send(g, CursorCode(g, 12, column) + g.EraseLeft);
    } else if (k == "\r") {
      return text;
    }
  }
}

// The stake for a chosen horse, until a bet is stored or abandoned.
void StakeAndStore(Game& g, int race, int horse) {
  for (;;) {
    ClearRows(g, 12);
    Send(g, Green(g) + CursorCode(g, 11, 29) + "Track rules: " + Yellow(g) +
                "$2 min / $5000 max" + Green(g) + " on bets.");
    Send(g, White(g) + CursorCode(g, 12, 29) + "Place your bet (zero aborts) :");
    const std::string typed = ReadStake(g);
    const int stake = StakeValue(typed);
    if (stake == 0) return;
    if (stake < kMinStake || stake > kMaxStake) continue;
    ClearRows(g, 12);
    Send(g, Green(g) + CursorCode(g, 12, 29) + "You wish to bet $" + White(g) + typed + Green(g) +
                ", correct? (" + White(g) + "Y" + Green(g) + "/" + White(g) + "n" + Green(g) +
                ")");
    if (!Confirmed(g)) continue;
    if (static_cast<int64_t>(g.Player.Purse) - stake < 0) {
      ShowPurseShort(g, typed);
      continue;
    }
    const BetStore stored = StoreBet(g, race, horse, stake);
    PlayerBox(g);
    if (stored == BetStore::kStored) return;
    // Another node changed the record meanwhile.
    if (stored == BetStore::kAlreadyBet) {
      ShowAlreadyBet(g, race);
      return;
    }
    ShowPurseShort(g, typed);
  }
}

// Gate, confirmation and stake for one race; returns to start the window
// again.
void BetOnRace(Game& g, int race) {
  for (;;) {
    const int gate = ReadGate(g);
    if (gate == 0) return;
    const int horse = GateOf(g, race, gate).HorseIndex;
    Send(g, Green(g) + CursorCode(g, 12, 30) + "Betting on " + Yellow(g) + HorseOf(g, horse).Name +
                Green(g) + ". Correct? (" + White(g) + "Y" + Green(g) + "/" + White(g) + "n" +
                Green(g) + ")");
    if (!Confirmed(g)) continue;
    StakeAndStore(g, race, horse);
    return;
  }
}

}  // namespace

int StakeValue(const std::string& digits) {
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    v = std::min(v * 10 + (c - '0'), kMaxStake + 1);
  }
  return v;
}

BetStore StoreBet(Game& g, int race, int horse, int stake) {
  BetStore outcome = BetStore::kStored;
  OpenFileStep(g, kPlayerFile);
  Trapped(g, [&] {
    outcome = BetStore::kStored;
    LockGuard lock(g.files, LockMode::kExclusive);
    const std::string me = TrimRight(g.Player.Name);
    int n = g.MyRecordNumber;
    PlayerRecord rec;
    bool found = false;
    bool appended = false;
    if (n >= 1) {
      rec = ReadPlayer(g, n);
      found = TrimRight(rec.Name) == me;
    }
    if (!found) {
      // A month end run elsewhere rewrote the file: the caller's record
      // may have moved, or been dropped.
      const std::vector<PlayerRecord> all = ReadAllPlayers(g);
      for (size_t i = 0; i < all.size() && !found; ++i) {
        if (TrimRight(all[i].Name) == me) {
          n = static_cast<int>(i) + 1;
          rec = all[i];
          found = true;
        }
      }
      if (!found) {
        n = static_cast<int>(all.size()) + 1;
        rec = PlayerRecord{};
        rec.Name = NameField(g.Player.Name);
        rec.ActiveFlag = 1;
        appended = true;
      }
      g.PlayerCount = std::max(g.PlayerCount, static_cast<int>(all.size()) + (appended ? 1 : 0));
    }
    const size_t r = static_cast<size_t>(race);
    if (rec.BetAmount[r] > 0) {
      outcome = BetStore::kAlreadyBet;
    } else if (rec.Purse - stake < 0) {
      outcome = BetStore::kPurseShort;
    } else {
      rec.Purse -= stake;
      rec.BetAmount[r] = static_cast<int16_t>(stake);
      rec.BetHorse[r] = static_cast<int16_t>(horse);
    }
    if (outcome == BetStore::kStored || appended) WritePlayer(g, n, rec);
    g.Player = rec;
    g.MyRecordNumber = n;
  });
  return outcome;
}

void PlayerBox(Game& g) {
  Send(g, White(g) + CursorCode(g, 18, 41) + FormatMoney(g.Player.Purse));
  for (int k = 1; k <= RaceCountConst; ++k) {
    const size_t i = static_cast<size_t>(k);
    std::string text = White(g) + CursorCode(g, 19 + k, 43) + FormatCount(g.Player.BetAmount[i]);
    if (g.Player.BetHorse[i] > 0)
      text += CursorCode(g, 19 + k, 56) + HorseOf(g, g.Player.BetHorse[i]).Name;
    Send(g, text);
  }
}

void BettingWindow(Game& g) {
  for (;;) {
    const std::array<int16_t, 6> bets = g.Player.BetAmount;
    ClearRows(g, 3);
    Send(g, Green(g) + CursorCode(g, 3, 42) + "Betting Window");
    DrawRaceMenu(g);
    int race = 0;
    for (;;) {
      race = ReadRaceChoice(g);
      if (race == 0) return;
      if (bets[static_cast<size_t>(race)] <= 0) break;
      ShowAlreadyBet(g, race);
    }
    if (g.Player.Purse < 1) {
      Send(g, White(g) + CursorCode(g, 11, 29) + "How will you pay for that bet, your looks?");
      Send(g, White(g) + CursorCode(g, 12, 39) + "No betting on credit!");
      PauseSeconds(g.clock, 3);
      return;
    }
    ShowOddsTable(g, race);
    BetOnRace(g, race);
  }
}

}  // namespace tv
