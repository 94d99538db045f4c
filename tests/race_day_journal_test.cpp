// The journal's bytes: a race day cut short is finished by a later start,
// perhaps of a newer build, from the journal it left.
#include "raceday/race_day_journal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tv {
namespace {

// The sample the tests below share. Its values are chosen to differ where fields could be mixed
// up, and the expected texts and field lengths further down are worked out from them, so a change
// here must be carried through to those. The fingerprint kind keeps its default, which the encoder
// leaves unwritten.
RaceDayJournal SmallJournal() {
  RaceDayJournal j;
  j.setup_bytes = "\"Ada\"\r\n";
  j.month_end_flag = 2;
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int p = 1; p <= GateCount; ++p) {
      j.outcome.GateScore[r][p] = 40 + r + p;
      j.outcome.FinishHorse[r][p] = 5 * (r - 1) + p;
    }
  j.horse_counts = {{1, 4}, {0, 3}};
  j.leader_name = "Ann Lee";
  j.leader_purse = "$ 912";
  j.date = "10-02-2026";
  j.players_existed = true;
  // The largest unsigned 64-bit number, which the journal writes as -1. Together with print_after,
  // which is 2 to the power 63, it proves that values beyond the signed range survive the trip.
  j.players = FileIdentity{7, 18446744073709551615u};
  j.count_before = 3;
  j.count_after = 2;
  j.print_before = 1;
  j.print_after = 9223372036854775808u;
  j.next.NextRaceDay = 1003;
  j.next.MonthEndFlag = 0;
  j.next.Weather = -1;
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int g = 1; g <= GateCount; ++g) j.next.Gates[r][g] = {g, 10 + g, 2};
  // The second bulletin is empty on purpose: it must still be written and read as a file with no
  // text.
  j.bulletins = {{"/bbs/top.ans", "TOP\r\n"}, {"/bbs/top.txt", ""}};
  return j;
}

// Builds a field apart from the encoder: tag, length in bytes, line end, contents, line end. The
// length lets contents hold line ends of their own, so the setup text with its CR LF is announced
// as 7 bytes.
std::string Field(const std::string& tag, const std::string& blob) {
  return tag + " " + std::to_string(blob.size()) + "\n" + blob + "\n";
}

TEST(RaceDayJournal, KeepsItsBytesFieldByField) {
  // Score and finishing horse alternate, race by race. Race 1 begins with 40 + 1 + 1 = 42 and
  // horse 1, and race 3 ends with 40 + 3 + 5 = 48 and horse 15.
  const std::string races =
      "42 1 43 2 44 3 45 4 46 5 43 6 44 7 45 8 46 9 47 10 44 11 45 12 46 13 47 14 48 15 ";
  std::string next = "1003 0 -1 ";
  for (int r = 1; r <= 3; ++r)
    for (int g = 1; g <= 5; ++g) next += std::to_string(g) + " " + std::to_string(10 + g) + " 2 ";
  // In the players field the count and fingerprint before the race day, 3 and 1, come ahead of the
  // pair after it, 2 and the negative number. The empty end field closes the journal.
  const std::string expected =
      "TROTVANE RACE DAY 2\n" + Field("setup", "\"Ada\"\r\n") + Field("flag", "2") +
      Field("races", races) + Field("horses", "1 4 0 3 ") + Field("leader", "Ann Lee") +
      Field("purse", "$ 912") + Field("date", "10-02-2026") +
      Field("players", "1 7 -1 3 1 2 -9223372036854775808 ") + Field("next", next) +
      Field("path", "/bbs/top.ans") + Field("text", "TOP\r\n") + Field("path", "/bbs/top.txt") +
      Field("text", "") + Field("end", "");
  EXPECT_EQ(EncodeJournal(SmallJournal()), expected);
}

// The fingerprints' kind: a journal of the word-wise kind says so after the
// players, one without the field (an earlier version's) has them byte by
// byte, and a kind this build does not know makes it no journal.
TEST(RaceDayJournal, TellsHowItsFingerprintsWereTaken) {
  RaceDayJournal j = SmallJournal();
  j.print_kind = PrintKind::kWords;
  const std::string words = EncodeJournal(j);
  const std::string players = Field("players", "1 7 -1 3 1 2 -9223372036854775808 ");
  EXPECT_NE(words.find(players + Field("prints", "2") + "next "), std::string::npos)
      << "in its place";
  const std::optional<RaceDayJournal> back = DecodeJournal(words);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->print_kind, PrintKind::kWords);
  const std::optional<RaceDayJournal> older = DecodeJournal(EncodeJournal(SmallJournal()));
  ASSERT_TRUE(older);
  EXPECT_EQ(older->print_kind, PrintKind::kBytes);
  // The replacement has the same length, so the journal stays well formed and can be refused only
  // for the kind itself.
  std::string unknown = words;
  unknown.replace(unknown.find(Field("prints", "2")), Field("prints", "2").size(),
                  Field("prints", "7"));
  EXPECT_FALSE(DecodeJournal(unknown));
}

// The byte test covers writing alone. This one shows that the reader puts each value back in its
// place, including the two that were written as negative numbers.
TEST(RaceDayJournal, ReadsBackWhatWasWritten) {
  const RaceDayJournal j = SmallJournal();
  const std::optional<RaceDayJournal> back = DecodeJournal(EncodeJournal(j));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->setup_bytes, j.setup_bytes);
  EXPECT_EQ(back->month_end_flag, 2);
  EXPECT_EQ(back->outcome.GateScore, j.outcome.GateScore);
  EXPECT_EQ(back->outcome.FinishHorse, j.outcome.FinishHorse);
  EXPECT_EQ(back->horse_counts, j.horse_counts);
  EXPECT_EQ(back->leader_name, "Ann Lee");
  EXPECT_EQ(back->leader_purse, "$ 912");
  EXPECT_EQ(back->date, "10-02-2026");
  EXPECT_TRUE(back->players_existed);
  EXPECT_EQ(back->players, j.players);
  EXPECT_EQ(back->count_before, 3);
  EXPECT_EQ(back->count_after, 2);
  EXPECT_EQ(back->print_before, 1u);
  EXPECT_EQ(back->print_after, j.print_after);
  EXPECT_EQ(back->next.NextRaceDay, 1003);
  EXPECT_EQ(back->next.Weather, -1);
  for (int r = 1; r <= RaceCountConst; ++r)
    for (int g = 1; g <= GateCount; ++g) {
      EXPECT_EQ(back->next.Gates[r][g].HorseIndex, g);
      EXPECT_EQ(back->next.Gates[r][g].JockeyIndex, 10 + g);
      EXPECT_EQ(back->next.Gates[r][g].Odds, 2);
    }
  EXPECT_EQ(back->bulletins, j.bulletins);
}

// A journal a sysop touched, or one from another program, is not taken for
// one: the race day is then decided afresh rather than finished wrongly.
TEST(RaceDayJournal, ANotWholeOrDamagedJournalIsNotRead) {
  const std::string whole = EncodeJournal(SmallJournal());
  // Removes one whole field. The first line end after the tag closes its header and the second
  // closes its contents, so this works only for fields whose contents hold no line end, such as
  // the three it is used on.
  const auto cut = [&](const std::string& tag) {
    const size_t at = whole.find("\n" + tag + " ") + 1;
    const size_t end = whole.find('\n', whole.find('\n', at) + 1) + 1;
    return whole.substr(0, at) + whole.substr(end);
  };
  // The text to replace must be present: if a change of format removes it, std::string::replace
  // throws instead of leaving a case that tests an undamaged journal.
  const auto swap = [&](const std::string& from, const std::string& to) {
    std::string s = whole;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  // Where numbers are taken out, the announced length is lowered to match: dropping "42 1 " turns
  // 81 into 76. The field itself is then sound, and the refusal must come from the missing
  // numbers. Cutting 6 bytes from the end leaves just the "e" of the 7-byte end field.
  const Case cases[] = {
      {"empty", ""},
      {"another format", swap("RACE DAY 2", "RACE DAY 3")},
      {"cut before its end", whole.substr(0, whole.size() - 6)},
      {"cut inside a field", whole.substr(0, whole.find("leader") + 9)},
      {"without its end", cut("end")},
      {"without the players", cut("players")},
      {"without the next race day", cut("next")},
      {"a length past the end", swap("end 0\n\n", "end 5\n\n")},
      {"a length that is no number", swap("flag 1\n", "flag x\n")},
      {"a flag that is no number", swap("flag 1\n2\n", "flag 1\nx\n")},
      {"a race number that is no number", swap("races 81\n42 ", "races 81\nxx ")},
      {"a race short of numbers", swap("races 81\n42 1 ", "races 76\n")},
      {"players short of numbers", swap("players 34\n1 7 ", "players 30\n")},
      {"a next race day short of numbers", swap("next 115\n1003 0 ", "next 113\n1003 ")},
  };
  for (const Case& c : cases) EXPECT_FALSE(DecodeJournal(c.text)) << c.what;
}

TEST(RaceDayJournal, AFieldOfATagItDoesNotKnowIsPassedOver) {
  const std::string whole = EncodeJournal(SmallJournal());
  std::string text = whole;
  // The stranger goes in the middle, so the reader has to use its length to step over it and still
  // find the next race day. Encoding the result again gives the original bytes, which shows that
  // nothing else was disturbed and that the unknown field is not carried along.
  text.insert(text.find("next "), Field("later", "a field of a newer build"));
  const std::optional<RaceDayJournal> back = DecodeJournal(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(EncodeJournal(*back), whole);
}

}  // namespace
}  // namespace tv
