/*
 * Checks the reader that takes comma-separated items out of a data file, and the quoting that
 * makes a name fit for it. Text() and Number() draw on the same position, so the tests mix them
 * and look at the next item to see that the one before was used up exactly. Running out of items
 * must raise an error and not give an empty value.
 */
#include <gtest/gtest.h>

#include "base/errors.h"
#include "data/game_files.h"

namespace tv {
namespace {

struct TextCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters and
  // digits without blanks.
  const char* what;
  std::string data;
  std::vector<std::string> items;
};

class ItemTextCase : public ::testing::TestWithParam<TextCase> {};

TEST_P(ItemTextCase, ReadsItemsInOrderThenEnds) {
  const TextCase& c = GetParam();
  ItemReader in(c.data);
  for (const std::string& want : c.items) {
    // Has to stop the test here, since Text() at the end of the data throws.
    ASSERT_FALSE(in.AtEnd());
    EXPECT_EQ(in.Text(), want);
  }
  // The line ends after the last item must not count as one more empty item.
  EXPECT_TRUE(in.AtEnd());
  try {
    in.Text();
    FAIL() << "read past the last item";
  } catch (const GameError& e) {
    EXPECT_EQ(e.number(), err::kInputPastEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemTextCase,
    ::testing::Values(
        TextCase{
            "CrLf", "\"Blue Comet\",50,1\r\n\"Ada\",0\r\n", {"Blue Comet", "50", "1", "Ada", "0"}},
        TextCase{"Lf", "\"Blue Comet\",50,1\n\"Ada\",0\n", {"Blue Comet", "50", "1", "Ada", "0"}},
        TextCase{"MixedAndNoLastLineEnd", "a,b\r\nc\nd", {"a", "b", "c", "d"}},
        TextCase{"QuotedComma", "\"Smith, Jo\",7\r\n", {"Smith, Jo", "7"}},
        TextCase{"LeadingBlanksSkipped", "   \"A\",   12,  x y  \r\n", {"A", "12", "x y"}},
        TextCase{"QuotedKeepsBlanks", "\"  lead and trail  \"\r\n", {"  lead and trail  "}},
        TextCase{"ItemsAcrossLinesAndEmptyLines", "1,\r\n\r\n2\r\n3,4", {"1", "2", "3", "4"}},
        TextCase{"EmptyItemBetweenCommas", "a,,b", {"a", "", "b"}},
        TextCase{"JunkAfterClosingQuoteIgnored", "\"A\"xyz,5", {"A", "5"}},
        TextCase{"UnclosedQuoteEndsAtLineEnd", "\"open\r\nnext", {"open", "next"}}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(ItemReader, NumbersAndNonNumbers) {
  // Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. Digits count up to the first
  // other character, and an item without any is 0.
  struct {
    const char* item;
    int64_t want;
  } cases[] = {{"50", 50},  {"-1", -1}, {"  7", 7}, {"abc", 0},  {"", 0},
               {"12x", 12}, {"2.5", 2}, {"3.5", 4}, {"\"9\"", 9}};
  for (const auto& c : cases) {
    ItemReader in(std::string(c.item) + ",end");
    EXPECT_EQ(in.Number(), c.want) << c.item;
    EXPECT_EQ(in.Text(), "end") << c.item;
  }
}

TEST(ItemReader, EmptyOrBlankDataIsAtEndAndRaises62) {
  // Blanks and line ends alone make no item, whereas an empty place before a comma does.
  for (const char* data : {"", "  \r\n\r\n  ", "\n"}) {
    ItemReader in(data);
    EXPECT_TRUE(in.AtEnd());
    try {
      in.Number();
      FAIL() << "no item in '" << data << "'";
    } catch (const GameError& e) {
      EXPECT_EQ(e.number(), err::kInputPastEnd);
    }
  }
}

TEST(QuotedItem, QuotesAndReadsBack) {
  for (const std::string name : {"Blue Comet", "Smith, Jo", "", "O'Hara"}) {
    ItemReader in(QuotedItem(name) + ",1\r\n");
    EXPECT_EQ(in.Text(), name);
    EXPECT_EQ(in.Number(), 1);
  }
}

TEST(QuotedItem, InnerDoubleQuoteCannotShiftLaterItems) {
  const std::string line = QuotedItem("Jim \"Ace\" Mack") + ",\"$ 500\",1015\r\n";
  ItemReader in(line);
  // Inner double quotes are turned into single ones. Left as they were, the second would close the
  // item after "Jim ", and the reader would drop the rest up to the comma.
  EXPECT_EQ(in.Text(), "Jim 'Ace' Mack");
  EXPECT_EQ(in.Text(), "$ 500");
  EXPECT_EQ(in.Number(), 1015);
}

}  // namespace
}  // namespace tv
