/*
 * Asks the league questions and turns the answers into the league file, in two steps that share
 * one LeagueSetup. The asking step loads any existing league file, keeps its text for comparison,
 * and fills a working copy answer by answer. Each answer passes a checker before it is stored, so
 * later code converts it without testing again. The saving step then adds this board's public key
 * and writes the file if something changed. Asking must come first: until a league is named and
 * all its questions are answered, saving does nothing.
 */
#include "league/league_setup.h"

#include <cstdlib>

#include "base/errors.h"
#include "data/game_store.h"
#include "door/caller_line.h"
#include "door/setup_answers.h"
#include "league/league_run.h"
#include "platform/signing.h"

namespace tv {

namespace {

// One question asked until its answer is taken: `take` returns the error
// number that refuses it (0: taken). The console says so and asks again;
// an answers file ends the setup with a note.
std::string AskUntil(CallerLine& line, SetupAnswers& answers, const char* name,
                     const std::string& prompt, const std::string& current,
                     int (*take)(GameStore&, const std::string&), GameStore& store) {
  for (;;) {
    // The value offered each time is the stored one, not the answer just refused.
    std::string value = AskSetupItem(line, answers, name, prompt, current);
    const int refused = take(store, value);
    if (refused == 0) return value;
    answers.Refused(name, value, refused);
    SayLocally(line, "\r\n" + ErrorText(refused) + ", please retry.\r\n\r\n", kLocalWhite);
  }
}

// Empty: no league.
int OneWordOrNone(GameStore& /*store*/, const std::string& v) {
  return v.find_first_of(" \t") != std::string::npos ? err::kIllegalFunctionCall : 0;
}

// The whole text must be a number: "12a" stops at the a and is refused. A number too large for
// long comes back as the type's limit, outside 1 to 255. Leading blanks or a plus sign pass, and
// atoi in AskLeague reads them the same way.
int BoardNumber(GameStore& /*store*/, const std::string& v) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  return v.empty() || *end != '\0' || n < 1 || n > 255 ? err::kIllegalFunctionCall : 0;
}

// Only a test: the parsed address is dropped here, and SetAddress parses the accepted text again.
int Address(GameStore& /*store*/, const std::string& v) {
  FtnAddress a;
  return ParseFtnAddress(v, a) ? 0 : err::kIllegalFunctionCall;
}

int PublicKey(GameStore& /*store*/, const std::string& v) {
  std::string key;
  // The length is checked after decoding, in bytes, so it is half the number of digits typed.
  return BytesOfHex(v, key) && key.size() == kPublicKeyBytes ? 0 : err::kIllegalFunctionCall;
}

// A directory that exists: the number that refuses any other.
int Directory(GameStore& store, const std::string& v) {
  if (v.empty()) return err::kBadFileName;
  int refused = 0;
  // Listing the directory is the test. The error is caught inside the callback and kept as a
  // number, so AskUntil can ask again instead of the setup ending.
  store.WithFile(v, [&] {
    try {
      store.files.ListFiles(v);
    } catch (const GameError& e) {
      refused = e.number();
    }
  });
  return refused;
}

// Both an empty answer and "-" mean no directory; AskMailFolders stores either as empty.
int DirectoryOrNone(GameStore& store, const std::string& v) {
  return v.empty() || v == "-" ? 0 : Directory(store, v);
}

// The board's section, added when the file has none.
LeagueBoard& BoardIn(LeagueFile& f, int number) {
  for (LeagueBoard& b : f.boards)
    if (b.number == number) return b;
  // The reference returned points into f.boards, so adding another board may invalidate it. Finish
  // with one section before asking for a different one.
  f.boards.push_back({});
  f.boards.back().number = number;
  return f.boards.back();
}

std::string AddressOf(const LeagueFile& f, int number) {
  const LeagueBoard* b = f.Board(number);
  return b == nullptr ? std::string() : b->address;
}

// 0 stands for a number not set yet. It is offered as an empty answer, since BoardNumber would
// refuse "0".
std::string NumberText(int n) { return n == 0 ? std::string() : std::to_string(n); }

// Keeps the text and its parsed form in step. The result of the parse is ignored because the
// callers pass text that Address has accepted.
void SetAddress(LeagueBoard& b, const std::string& address) {
  b.address = address;
  ParseFtnAddress(address, b.ftn);
}

// A member's word of its coordinator: where it is and the key that signs
// the league's cards and results.
void AskCoordinator(CallerLine& line, GameStore& store, SetupAnswers& answers, LeagueFile& f) {
  LeagueBoard& c = BoardIn(f, f.coordinator);
  SetAddress(c, AskUntil(line, answers, "league_coordinator_address",
                         "Enter the coordinator's FTN address.", c.address, Address, store));
  const std::string key = AskUntil(
      line, answers, "league_coordinator_key",
      "Enter the coordinator's public key (64 hexadecimal digits, from its LEAGUE KEYGEN).",
      c.public_key.empty() ? std::string() : HexOf(c.public_key), PublicKey, store);
  // The file structure holds the key as raw bytes; hex is used only for asking. PublicKey has
  // already decoded this text, so it cannot fail here.
  BytesOfHex(key, c.public_key);
}

void AskMailFolders(CallerLine& line, GameStore& store, SetupAnswers& answers, LeagueFile& f) {
  f.inbound = AskUntil(line, answers, "league_inbound",
                       "Enter the mailer's secure inbound directory (packets are read there).",
                       f.inbound, Directory, store);
  f.outbound = AskUntil(line, answers, "league_outbound",
                        "Enter the directory the league's packets are written to.", f.outbound,
                        Directory, store);
  // "-" is offered when no flow directory is set, so that keeping the current answer keeps it
  // unset.
  std::string flow = AskUntil(line, answers, "league_flow",
                              "Enter the mailer's BSO outbound for flow files (- for none).",
                              f.flow.empty() ? std::string("-") : f.flow, DirectoryOrNone, store);
  f.flow = flow == "-" ? std::string() : flow;
}

void AskLeague(CallerLine& line, GameStore& store, SetupAnswers& answers, LeagueSetup& st) {
  LeagueFile f;
  if (InLeague(store)) {
    f = LoadLeagueFile(store);
    // Taken before any answer changes f, so SaveLeague can tell whether the answers made a
    // difference.
    st.before = LeagueFileText(f);
  }
  f.name = AskUntil(line, answers, "league_name",
                    "Enter the league's name to found or join one (one word; empty: no league).",
                    f.name, OneWordOrNone, store);
  // Leaves in_league false, so SaveLeague returns at once and an existing league file stays as it
  // is.
  if (f.name.empty()) return;
  f.this_board = std::atoi(AskUntil(line, answers, "league_board",
                                    "Enter this board's number in the league (1 to 255).",
                                    NumberText(f.this_board), BoardNumber, store)
                               .c_str());
  f.coordinator =
      std::atoi(AskUntil(line, answers, "league_coordinator",
                         "Enter the coordinator's board number (this board's own founds it).",
                         NumberText(f.coordinator), BoardNumber, store)
                    .c_str());
  // The two arguments may be evaluated in either order. That is harmless: a section just added has
  // an empty address, the same as AddressOf gives for a missing one, and the questions do not add
  // boards.
  SetAddress(BoardIn(f, f.this_board),
             AskUntil(line, answers, "league_address",
                      "Enter this board's FTN address (for example 2:5020/2).",
                      AddressOf(f, f.this_board), Address, store));
  AskMailFolders(line, store, answers, f);
  if (!f.Coordinating()) AskCoordinator(line, store, answers, f);
  // Needs this board's address set above: 2:5020/2 gives zone 2. With no flow directory the zone
  // is 0.
  f.flow_zone = f.flow.empty() ? 0 : BoardIn(f, f.this_board).ftn.zone;
  st.league = f;
  st.in_league = true;
}

// The league file written when the answers change it, with this board's
// public key (its key pair made when it has none).
void SaveLeague(CallerLine& line, GameStore& store, LeagueSetup& st) {
  if (!st.in_league) return;
  bool made = false;
  const std::string key = MakeLeagueKeys(store, made);
  // The key goes in before the text is built, so a key that differs from the one in the file
  // counts as a change.
  BytesOfHex(key, BoardIn(st.league, st.league.this_board).public_key);
  const std::string text = LeagueFileText(st.league);
  // Running the setup again with the same answers writes and prints nothing, unless a key pair was
  // just made and its public half has to be shown.
  if (text == st.before && !made) return;
  store.WithLock(kLeagueFile, LockMode::kExclusive,
                 [&] { store.files.WriteWhole(kLeagueFile, text); });
  SayLocally(line,
             std::string("\r\nLeague ") + st.league.name + " written in " + kLeagueFile +
                 ".\r\nThis board's public key, for every board's league file: " + key + "\r\n",
             kLocalYellow);
}

}  // namespace

// Both callbacks hold a reference to the same state: the first fills it and the second reads it.
MoreSetupQuestions LeagueSetupQuestions(LeagueSetup& state) {
  return {[&state](CallerLine& line, GameStore& store, SetupAnswers& answers) {
            AskLeague(line, store, answers, state);
          },
          [&state](CallerLine& line, GameStore& store) { SaveLeague(line, store, state); }};
}

}  // namespace tv
