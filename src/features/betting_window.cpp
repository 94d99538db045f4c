// The betting window: the race, the gate, the stake within the track rules
// and the purse, and the bet written to the caller's record at once. Also
// the player box of the main screen.
#include "features/betting_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/money_date.h"
#include "base/trap.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/player_book.h"
#include "data/race_book.h"
#include "door/caller_line.h"
#include "door/caller_screen.h"
#include "features/features.h"
#include "features/horse_reviews.h"
#include "league/league_file.h"
#include "platform/files.h"
#include "raceday/race_rules.h"
#include "raceday/raceday.h"

namespace tv {

namespace {

constexpr int kMinStake = 2;
constexpr int kMaxStake = 5000;
constexpr int kLastColumn = 80;

// The end of a yes-or-no question: "Y/n)" in white and green, sent.
void YesNo(ScreenSink& out) {
  out.Bright(pc::kWhite).Text("Y").Bright(pc::kGreen).Text("/").Bright(pc::kWhite).Text("n");
  out.Bright(pc::kGreen).Text(")").Flush();
}

// Y or Enter: true; N: false; other keys are passed over.
bool Confirmed(CallerLine& line) {
  for (;;) {
    const std::string KeyIn = GetKey(line, true);
    if (KeyIn == "Y" || KeyIn == "\r") return true;
    if (KeyIn == "N") return false;
  }
}

void ShowAlreadyBet(CallerLine& line, GameStore& store, int race) {
  CallerScreen out(line);
  out.Bright(pc::kWhite).At(11, 31);
  out.Text("Your bet has been recorded for race " + TrimmedNumber(race) + "!").Flush();
  out.Bright(pc::kWhite).At(12, 40).Text("Sorry, no refunds!").Flush();
  PauseSeconds(store.clock, 3);
  ClearRows(line, 11);
}

void ShowPurseShort(CallerLine& line, GameStore& store, const std::string& typed) {
  ClearRows(line, 12);
  CallerScreen(line)
      .Bright(pc::kWhite)
      .At(12, 29)
      .Text("You don't have $")
      .Bright(pc::kGreen)
      .Text(typed)
      .Bright(pc::kWhite)
      .Text(" to bet with!")
      .Flush();
  PauseSeconds(store.clock, 3);
}

void ShowOddsTable(CallerLine& line, RaceBook& book, int race) {
  ClearRows(line, 3);
  CallerScreen out(line);
  out.Bright(pc::kGreen).At(3, 43).Text("Race" + NumberText(race) + " Window").Flush();
  out.Bright(pc::kGreen).At(5, 29).Text("Gate #  Horse                 Odds to Win").Flush();
  for (int gate = 1; gate <= GateCount; ++gate) {
    const GateEntry& e = GateOf(book, race, gate);
    const std::string& name = HorseOf(book, e.HorseIndex).Name;
    const int64_t odds = RoundHalfEven(e.Odds);
    const int fill = std::max<int>(0, 24 - static_cast<int>(name.size()) + (odds < 10 ? 1 : 0));
    out.Bright(pc::kWhite).At(5 + gate, 30).Text(NumberText(gate) + "     ");
    out.Bright(pc::kCyan).Text(name + std::string(static_cast<size_t>(fill), ' '));
    out.Bright(pc::kYellow).Text(NumberText(odds) + ":1").Flush();
  }
}

// The gate prompt: a gate 1..5, or 0 when the caller quit.
int ReadGate(CallerLine& line, GameStore& store) {
  const auto answers = [](const std::string& k) {
    return k == "Q" || (k.size() == 1 && k[0] >= '1' && k[0] <= '5');
  };
  std::string typed;  // an answer typed while the message stood
  CallerScreen out(line);
  for (;;) {
    ClearRows(line, 12);
    out.Bright(pc::kGreen).At(12, 31).Text("Enter [").Bright(pc::kWhite).Text("Gate #");
    out.Bright(pc::kGreen).Text("] of horse, or [").Bright(pc::kWhite).Text("Q");
    out.Bright(pc::kGreen).Text("]uit:").Flush();
    std::string KeyIn = std::move(typed);
    // A cursor or function key is no answer: the prompt stays as it is.
    while (KeyIn.empty() || IsExtendedKey(KeyIn)) KeyIn = GetKey(line, true);
    typed.clear();
    if (KeyIn == "Q") return 0;
    // A key that is not a digit counts as gate 0.
    const int gate = KeyIn.size() == 1 && KeyIn[0] >= '0' && KeyIn[0] <= '9' ? KeyIn[0] - '0' : 0;
    ClearRows(line, 12);
    if (gate >= 1 && gate <= GateCount) return gate;
    out.Bright(pc::kWhite).At(12, 30).Text("You must choose a number between 1 and 5.").Flush();
    PauseSeconds(store.clock, 3);
    // What was typed while the message stood is not answered with another
    // message each: only an answer among it counts.
    typed = TakeTypedAhead(line, answers);
    // The message goes first; the prompt then clears its row again.
    ClearRows(line, 12);
  }
}

// Digits up to Enter, with Backspace. The text has no length limit; only
// the digits that fit on the line are echoed.
std::string ReadStake(CallerLine& line) {
  std::string text;
  CallerScreen out(line);
  for (;;) {
    const std::string k = GetKey(line, true);
    if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') {
      text += k;
      const int column = 59 + static_cast<int>(text.size());
      if (column < kLastColumn) out.Bright(pc::kWhite).At(12, column).Text(k).Flush();
    } else if (k == "\b" || k == "\x7f") {
      // Many terminals send DEL for the Backspace key.
      if (text.empty()) continue;
      text.pop_back();
      const int column = 61 + static_cast<int>(text.size());
      if (column <= kLastColumn) out.At(12, column).RubOut().Flush();
    } else if (k == "\r") {
      return text;
    }
  }
}

// The stake for a chosen horse, until a bet is stored or abandoned.
// The stake stays in the purse; the new race day is taken up, and the menu
// (drawn whole again) shows it.
void ShowRacesRun(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  ClearRows(line, 11);
  CallerScreen(line)
      .Bright(pc::kWhite)
      .At(12, 25)
      .Text("The races were run meanwhile: no bet, your money stays.")
      .Flush();
  TakeUpOtherNodes(store, book, players);
  PauseSeconds(store.clock, 3);
}

// The sysop deleted the caller's record during the visit.
void ShowRemoved(CallerLine& line, GameStore& store) {
  ClearRows(line, 11);
  CallerScreen(line)
      .Bright(pc::kWhite)
      .At(12, 25)
      .Text("The sysop has deleted your player: no more bets.")
      .Flush();
  PauseSeconds(store.clock, 3);
}

void StakeAndStore(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players,
                   int race, int horse) {
  CallerScreen out(line);
  for (;;) {
    ClearRows(line, 12);
    out.Bright(pc::kGreen).At(11, 29).Text("Track rules: ").Bright(pc::kYellow);
    out.Text("$2 min / $5000 max").Bright(pc::kGreen).Text(" on bets.").Flush();
    out.Bright(pc::kWhite).At(12, 29).Text("Place your bet (zero aborts) :").Flush();
    const std::string typed = ReadStake(line);
    const int stake = StakeValue(typed);
    if (stake == 0) return;
    if (stake < kMinStake || stake > kMaxStake) continue;
    ClearRows(line, 12);
    out.Bright(pc::kGreen).At(12, 29).Text("You wish to bet $").Bright(pc::kWhite).Text(typed);
    out.Bright(pc::kGreen).Text(", correct? (");
    YesNo(out);
    if (!Confirmed(line)) continue;
    if (static_cast<int64_t>(players.Player.Purse) - stake < 0) {
      ShowPurseShort(line, store, typed);
      continue;
    }
    const BetStore stored = StoreBet(store, book, players, race, horse, stake);
    if (stored == BetStore::kRaceDayRun) {
      ShowRacesRun(line, store, book, players);
      return;
    }
    if (stored == BetStore::kPlayerRemoved) {
      ShowRemoved(line, store);
      return;
    }
    PlayerBox(line, book, players);
    if (stored == BetStore::kStored) return;
    // Another node changed the record meanwhile.
    if (stored == BetStore::kAlreadyBet) {
      ShowAlreadyBet(line, store, race);
      return;
    }
    ShowPurseShort(line, store, typed);
  }
}

// Gate, confirmation and stake for one race; returns to start the window
// again.
void BetOnRace(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players, int race) {
  for (;;) {
    const int gate = ReadGate(line, store);
    if (gate == 0) return;
    const int horse = GateOf(book, race, gate).HorseIndex;
    CallerScreen out(line);
    out.Bright(pc::kGreen).At(12, 30).Text("Betting on ").Bright(pc::kYellow);
    out.Text(HorseOf(book, horse).Name).Bright(pc::kGreen).Text(". Correct? (");
    YesNo(out);
    if (!Confirmed(line)) continue;
    StakeAndStore(line, store, book, players, race, horse);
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

BetStore StoreBet(GameStore& store, const RaceBook& book, PlayerBook& players, int race, int horse,
                  int stake) {
  BetStore outcome = BetStore::kStored;
  store.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    outcome = BetStore::kStored;
    // A bet is for the race day it was offered on, and no other.
    if (RaceDayOnFileChanged(store, book)) {
      outcome = BetStore::kRaceDayRun;
      return;
    }
    PlayerRecord rec;
    const CallerOnFile on_file =
        players.Removed ? CallerOnFile::kRemoved : LocateCaller(store, players, rec);
    if (on_file == CallerOnFile::kRemoved) {
      players.Removed = true;
      outcome = BetStore::kPlayerRemoved;
      return;
    }
    // A month end run elsewhere may have dropped the caller: a new record.
    const bool appended = on_file == CallerOnFile::kGone;
    if (appended) {
      rec = PlayerRecord{};
      rec.Name = NameField(players.Player.Name);
      rec.ActiveFlag = 1;
      players.PlayerCount = std::max(players.PlayerCount, players.MyRecordNumber);
    }
    const int n = players.MyRecordNumber;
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
    if (outcome == BetStore::kStored || appended) WritePlayer(store, n, rec);
    players.Player = rec;
  });
  return outcome;
}

void PlayerBox(CallerLine& line, RaceBook& book, PlayerBook& players) {
  CallerScreen out(line);
  out.Bright(pc::kWhite).At(18, 41).Text(FormatMoney(players.Player.Purse)).Flush();
  for (int k = 1; k <= RaceCountConst; ++k) {
    const size_t i = static_cast<size_t>(k);
    out.Bright(pc::kWhite).At(19 + k, 43).Text(FormatCount(players.Player.BetAmount[i]));
    if (players.Player.BetHorse[i] > 0)
      out.At(19 + k, 56).Text(HorseOf(book, players.Player.BetHorse[i]).Name);
    out.Flush();
  }
}

void BettingWindow(CallerLine& line, GameStore& store, RaceBook& book, PlayerBook& players) {
  // The purse and wagers, and the race day on offer, as the files hold them.
  TakeUpOtherNodes(store, book, players);
  if (players.Removed) {
    ShowRemoved(line, store);
    return;
  }
  // A league's race day past its date is being run at the coordinator: no
  // bet is taken on it any more, and its results are on their way.
  if (InLeague(store) && IsRaceDayDue(store.clock.TodayMMDD(), book.RaceDay.NextRaceDay)) {
    ClearRows(line, 3);
    CallerScreen out(line);
    out.Bright(pc::kWhite).At(11, 25).Text("These races have been run: the results").Flush();
    out.Bright(pc::kWhite).At(12, 30).Text("are on their way from the league.").Flush();
    PauseSeconds(store.clock, 3);
    return;
  }
  const int race_day = book.SetupLoads;
  for (;;) {
    // The races were run while the caller chose (the menu shows the new
    // day), or the sysop deleted the caller.
    if (book.SetupLoads != race_day || players.Removed) return;
    const std::array<int16_t, 6> bets = players.Player.BetAmount;
    ClearRows(line, 3);
    CallerScreen(line).Bright(pc::kGreen).At(3, 42).Text("Betting Window").Flush();
    DrawRaceMenu(line);
    int race = 0;
    for (;;) {
      race = ReadRaceChoice(line);
      if (race == 0) return;
      if (bets[static_cast<size_t>(race)] <= 0) break;
      ShowAlreadyBet(line, store, race);
    }
    if (players.Player.Purse < 1) {
      CallerScreen out(line);
      out.Bright(pc::kWhite).At(11, 29).Text("How will you pay for that bet, your looks?").Flush();
      out.Bright(pc::kWhite).At(12, 39).Text("No betting on credit!").Flush();
      PauseSeconds(store.clock, 3);
      return;
    }
    ShowOddsTable(line, book, race);
    BetOnRace(line, store, book, players, race);
  }
}

}  // namespace tv
