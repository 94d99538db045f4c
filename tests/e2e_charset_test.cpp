// Character sets through the real program: --utf8 for a caller whose host
// passes bytes unchanged to a UTF-8 terminal, and the local console's
// UTF-8 or raw CP437 (the locale, --cp437).
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "support/e2e.h"

namespace tv::test {
namespace {

constexpr char kAvatarLead = 0x16;  // ^V
constexpr char kRepeat = 0x19;      // ^Y ch n

// The argument bytes of the AVATAR codes the game sends (colour; row and
// column); they are values, not characters, and stay raw under --utf8.
int AvatarArguments(char command) { return command == 0x01 ? 1 : command == 0x08 ? 2 : 0; }

// A caller's stream read back: the UTF-8 characters of its text as their
// CP437 bytes. `faults` names every byte above 0x7F that is not part of
// the UTF-8 form of a CP437 character (and, in AVATAR, a repeat code whose
// character is not ASCII: a byte-wise terminal would take a UTF-8 lead byte
// as the character and the next byte as the count). An unfinished
// character at the end is left for more bytes.
struct ReadBack {
  std::string cp437;
  std::string faults;
};
ReadBack FromUtf8(std::string_view s, bool avatar) {
  static const auto table = [] {
    std::map<std::string, char, std::less<>> t;
    for (int b = 0x80; b <= 0xFF; ++b)
      t[std::string(Cp437ToUtf8(static_cast<unsigned char>(b)))] = static_cast<char>(b);
    return t;
  }();
  ReadBack r;
  auto fault = [&](size_t at) { r.faults += "byte " + std::to_string(at) + "; "; };
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (avatar && (s[i] == kAvatarLead || s[i] == kRepeat)) {
      // ^V, its command and arguments; ^Y, its character and count.
      size_t n = s[i] == kRepeat ? 3 : 2;
      if (s[i] == kAvatarLead && i + 1 < s.size())
        n += static_cast<size_t>(AvatarArguments(s[i + 1]));
      if (s[i] == kRepeat && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80)
        fault(i);
      r.cp437 += s.substr(i, n);
      i += n;
    } else if (c < 0x80) {
      r.cp437 += s[i++];
    } else {
      const size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
      if (len == 0) {
        fault(i++);
        continue;
      }
      if (i + len > s.size()) break;
      const auto it = table.find(s.substr(i, len));
      if (it == table.end()) {
        fault(i++);
        continue;
      }
      r.cp437 += it->second;
      i += len;
    }
  }
  return r;
}

// An AVATAR stream with every repeat code written out as its characters.
std::string ExpandRepeats(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == kAvatarLead && i + 1 < s.size()) {
      const size_t n = 2 + static_cast<size_t>(AvatarArguments(s[i + 1]));
      out += s.substr(i, n);
      i += n;
    } else if (s[i] == kRepeat && i + 2 < s.size()) {
      out.append(static_cast<unsigned char>(s[i + 2]), s[i + 1]);
      i += 3;
    } else {
      out += s[i++];
    }
  }
  return out;
}

class CallerUtf8 : public testing::Test {
 protected:
  // One visit in a fresh game directory, the same keys each time: the mode
  // question, the logo, the menu, the statistics, the score sheet, the
  // horse rankings and the quit. Returns every byte the caller received.
  std::string Visit(bool avatar, bool utf8) {
    GameDir dir;
    dir.PrepareTestGame();
    dir.WritePortFile();
    dir.WriteSetupDueOn23rd();
    dir.Write("door.sys", DoorSysFor("JIM BOND", 60, "NG"));  // the caller is asked for the mode

    RemoteCall::Options o;
    o.cwd = dir.path();
    // Not asked what it is: --utf8 settles the encoding, so the questions
    // differ between the two visits compared byte for byte.
    o.args = {dir.Path("door.sys"), "--noprobe"};
    if (utf8) o.args.push_back("--utf8");
    o.env = FakeTimeEnv("2026-12-22 12:00:00", 2);
    RemoteCall c(o);
    // What the caller has seen, as CP437 text.
    auto seen = [&] { return utf8 ? FromUtf8(c.Received(), avatar).cp437 : c.Received(); };
    // Waits for `text` in what came after the last keys were sent.
    size_t mark = 0;
    auto wait = [&](const char* text) {
      for (int i = 0; i < 200; ++i) {  // a deadline of 10 s, not a measurement
        if (seen().find(text, mark) != std::string::npos) return true;
        ::usleep(50000);
      }
      ADD_FAILURE() << "no \"" << text << "\" in " << testing::PrintToString(seen().substr(mark));
      return false;
    };
    const struct {
      const char* wait;
      const char* keys;
    } steps[] = {
        {"<Q>uit", avatar ? "v" : "a"}, {"Press a key...", " "},     {"iew Bet Statistics", "v"},
        {"View Bets / Stats", "1"},     {"View Statistics?", "y"},   {"Betting Statistics", " "},
        {"View Bets / Stats", "q"},     {"iew Bet Statistics", "s"}, {"Press a key...", " "},
        {"iew Bet Statistics", "d"},    {"]ontinue or [", "c"},      {"]ontinue or [", "c"},
        {"Press a key...", " "},        {"iew Bet Statistics", "q"}, {"You want to quit?", "y"},
    };
    for (const auto& step : steps) {
      if (!wait(step.wait)) return c.Received();
      mark = seen().size();
      c.Send(step.keys);
    }
    EXPECT_EQ(c.WaitExit(), 0);
    EXPECT_FALSE(dir.Exists("tverror.log")) << dir.Read("tverror.log");
    return c.Received();
  }
};

TEST_F(CallerUtf8, EveryByteAbove7fIsUtf8AndTheScreensReadBackAsWithout) {
  for (const bool avatar : {false, true}) {
    SCOPED_TRACE(avatar ? "AVATAR" : "ANSI");
    const std::string plain = Visit(avatar, false);
    const std::string utf8 = Visit(avatar, true);
    if (HasFatalFailure()) return;
    // The visit sends CP437 boxes (the double line), in AVATAR also as
    // repeat codes.
    EXPECT_NE(plain.find('\xcd'), std::string::npos);
    if (avatar) {
      EXPECT_NE(plain.find("\x19\xcd"), std::string::npos);
    }

    const ReadBack back = FromUtf8(utf8, avatar);
    EXPECT_EQ(back.faults, "");
    EXPECT_NE(utf8.find(Cp437TextToUtf8("\xc9\xcd\xcd")), std::string::npos);  // U+2554 U+2550
    if (avatar) {
      EXPECT_EQ(ExpandRepeats(back.cp437), ExpandRepeats(plain));
    } else {
      EXPECT_EQ(back.cp437, plain);
    }
    // And the last screen the caller sees.
    ScreenModel a, b;
    a.Feed(plain);
    b.Feed(back.cp437);
    EXPECT_EQ(b.Text(), a.Text());
    EXPECT_TRUE(a.Contains("Thanks for playing Trotvane, Jim!")) << a.Text();
  }
}

// ---------------------------------------------------------------------------
// The local console.

const std::vector<std::string> kNoLocale = {"LC_ALL", "LC_CTYPE", "LANG"};

std::vector<std::string> Env(const std::vector<std::string>& locale) {
  std::vector<std::string> env = FakeTimeEnv("2026-12-22 12:00:00");
  env.insert(env.end(), kNoLocale.begin(), kNoLocale.end());
  env.insert(env.end(), locale.begin(), locale.end());
  return env;
}

void MakeLocalGame(const GameDir& dir) {
  dir.PrepareTestGame();
  dir.WritePortFile("38400");
  std::string setup = "\"Sam Smith\",\"$ 5000\",1223,0,1\r\n";
  for (int i = 1; i <= 15; ++i) setup += std::to_string(i) + "," + std::to_string(i) + ",5\r\n";
  dir.Write("tvsetup.dta", setup);
}

TEST(LocalConsoleCharset, UnderLangCTheBoxesShowAsTheirCharacters) {
  REQUIRE_FAKETIME();
  GameDir dir;
  MakeLocalGame(dir);
  TmuxGame t(dir.path(), {"LOCAL"}, Env({"LANG=C"}));
  ASSERT_TRUE(t.WaitFor("FIRST and LAST")) << t.Screen();
  t.SendText("jim bond");
  t.SendKey("Enter");
  ASSERT_TRUE(t.WaitFor("- ver 1.50")) << t.Screen();
  // The logo's frame: U+2554, U+2550, U+2557.
  EXPECT_NE(t.Screen().find(Cp437TextToUtf8("\xc9\xcd\xcd\xcd")), std::string::npos) << t.Screen();
  EXPECT_NE(t.Screen().find(Cp437TextToUtf8("\xcd\xcd\xcd\xbb")), std::string::npos) << t.Screen();
  ASSERT_TRUE(t.WaitFor("Press a key...")) << t.Screen();
  t.SendText(" ");
  ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Screen();
  // The menu's frame and its single-line divider (U+255F U+2500).
  EXPECT_NE(t.Screen().find(Cp437TextToUtf8("\xc7\xc4\xc4\xc4")), std::string::npos) << t.Screen();
  EXPECT_NE(t.Screen().find(Cp437TextToUtf8("\xc8\xcd\xcd\xcd")), std::string::npos) << t.Screen();
  t.Terminate();
  ASSERT_TRUE(t.WaitExit());
  EXPECT_EQ(t.ExitStatus(), 0);
}

// The bytes written to the console's terminal, for a locale and switches.
TEST(LocalConsoleCharset, RawCp437OnlyForACp437LocaleOrTheSwitch) {
  REQUIRE_FAKETIME();
  const struct {
    std::vector<std::string> locale;
    std::vector<std::string> args;
    bool raw;
  } cases[] = {
      {{"LANG=C"}, {"LOCAL"}, false},
      {{"LANG=POSIX"}, {"LOCAL"}, false},
      {{"LC_ALL=C.UTF-8"}, {"LOCAL"}, false},
      {{"LANG=C"}, {"LOCAL", "--cp437"}, true},
      {{"LC_ALL=C.UTF-8"}, {"LOCAL", "--cp437"}, true},
      {{"LANG=en_US.IBM437"}, {"LOCAL"}, true},
      {{"LANG=en_US.UTF-8", "LC_CTYPE=en_US.CP437"}, {"LOCAL"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.locale) + " " + testing::PrintToString(c.args));
    GameDir dir;
    MakeLocalGame(dir);
    PtyCall p(dir.path(), c.args, Env(c.locale));
    ASSERT_TRUE(p.WaitFor("FIRST and LAST")) << p.Received();
    p.Send("jim bond\r");
    ASSERT_TRUE(p.WaitFor("- ver 1.50")) << p.Received();
    const std::string& got = p.Received();
    const std::string double_line = Cp437TextToUtf8("\xcd");  // U+2550
    if (c.raw) {
      EXPECT_NE(got.find("\xc9\xcd\xcd"), std::string::npos);
      EXPECT_EQ(got.find(double_line), std::string::npos);
    } else {
      EXPECT_NE(got.find(Cp437TextToUtf8("\xc9\xcd\xcd")), std::string::npos);
      EXPECT_EQ(got.find('\xcd'), std::string::npos);
    }
    p.Hangup();
    EXPECT_EQ(p.WaitExit(10000), 0);
  }
}

}  // namespace
}  // namespace tv::test
