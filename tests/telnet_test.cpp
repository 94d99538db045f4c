// The telnet policy on a handed socket, over libtelnet: the opening offer,
// the answers to a client's option requests (RFC 1143: refuse what is not
// supported, never answer what changes no state), the input cleaned of
// every command, and 0xFF doubled on output.
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace tv {
namespace {

// These are plain `char` values so that they can stand in a braced `std::string` list without a
// narrowing error.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb';
constexpr char SB = '\xfa', SE = '\xf0', NOP = '\xf1', AYT = '\xf6';
// BINARY is 0, so a command naming it holds a NUL byte; the tests build commands by length and
// never through a C string, which would end there. The underscore keeps `ECHO_` apart from the
// `ECHO` macro of termios.h.
constexpr char BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34;

// The braces pick the list constructor, so the result is three bytes long even when `option` is 0.
std::string Cmd(char verb, char option) { return {IAC, verb, option}; }

// A session whose opening offer has been taken off the wire.
struct Session {
  Telnet telnet;
  // The offer is already in the output when the constructor returns. Left there, it would stand in
  // front of the first answer in every comparison.
  Session() { telnet.output().clear(); }
  // Feeds `bytes`, returns what the client would receive in answer.
  std::string Answer(const std::string& bytes, std::string* data = nullptr) {
    // A fresh string for each read; `data` is appended to instead, so a caller can gather the keys
    // of several reads in one string.
    std::string typed;
    telnet.Receive(bytes, typed);
    if (data) *data += typed;
    // Copied before the clear, so that each call returns only the bytes its own input caused.
    std::string out = telnet.output();
    telnet.output().clear();
    return out;
  }
};

TEST(Telnet, OffersEchoAndSuppressGoAheadAndAsksForBinaryBothWays) {
  // A bare Telnet, since Session throws away the very bytes compared here. Their order counts too.
  Telnet t;
  EXPECT_EQ(t.output(), Cmd(WILL, ECHO_) + Cmd(WILL, SGA) + Cmd(DO, BINARY) + Cmd(WILL, BINARY));
}

TEST(Telnet, AnswersOptionRequestsOnceAndRefusesWhatItDoesNotSupport) {
  // The echo case, step by step: DO agrees to the WILL already offered, so nothing is sent; the
  // first DONT changes the state and gets WONT; the second changes nothing; the last DO turns echo
  // on again and gets WILL.
  const struct {
    const char* name;
    std::string from_client;
    std::string answer;
  } cases[] = {
      {"the client accepts the offer: nothing to answer",
       Cmd(DO, ECHO_) + Cmd(DO, SGA) + Cmd(WILL, BINARY) + Cmd(DO, BINARY), ""},
      {"the client's suppress-go-ahead is welcome", Cmd(WILL, SGA), Cmd(DO, SGA)},
      {"...and asked for once only", Cmd(WILL, SGA) + Cmd(WILL, SGA), Cmd(DO, SGA)},
      {"window size and terminal type offers are refused", Cmd(WILL, NAWS) + Cmd(WILL, TTYPE),
       Cmd(DONT, NAWS) + Cmd(DONT, TTYPE)},
      {"requests for options the door lacks are refused",
       Cmd(DO, TTYPE) + Cmd(DO, NAWS) + Cmd(DO, LINEMODE),
       Cmd(WONT, TTYPE) + Cmd(WONT, NAWS) + Cmd(WONT, LINEMODE)},
      {"the client may not echo: the door does", Cmd(WILL, ECHO_), Cmd(DONT, ECHO_)},
      {"a refusal of what is already off changes nothing",
       Cmd(WONT, NAWS) + Cmd(DONT, TTYPE) + Cmd(WONT, ECHO_), ""},
      {"a refusal of the offer is accepted without a reply", Cmd(DONT, ECHO_) + Cmd(WONT, BINARY),
       ""},
      {"echo turned off after it was agreed is confirmed once, and can come back",
       Cmd(DO, ECHO_) + Cmd(DONT, ECHO_) + Cmd(DONT, ECHO_) + Cmd(DO, ECHO_),
       Cmd(WONT, ECHO_) + Cmd(WILL, ECHO_)},
      {"a repeated agreement is not answered", Cmd(DO, ECHO_) + Cmd(DO, ECHO_) + Cmd(DO, ECHO_),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session whole;
    std::string data;
    EXPECT_EQ(whole.Answer(c.from_client, &data), c.answer);
    EXPECT_EQ(data, "");
    // A second session, because the first has already settled its options and would stay silent on
    // the same requests.
    Session split;  // one byte per read
    std::string answered;
    // The first two bytes of a command come in reads of their own, so Telnet has to keep the
    // unfinished command between calls and answer only at its third byte.
    for (char b : c.from_client) answered += split.Answer(std::string(1, b), &data);
    EXPECT_EQ(answered, c.answer);
    EXPECT_EQ(data, "");
  }
}

TEST(Telnet, StripsCommandsAndSubnegotiationsWholeOrSplitAtAnyByte) {
  // Two bytes for each size, high byte first: 0, 80 is 80 columns and 0, 25 is 25 rows.
  const std::string naws = std::string{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE};
  // A width of 255 is sent as 0, IAC, IAC. The doubled byte is part of the contents and must not
  // be taken for the start of the closing IAC SE.
  const std::string naws_255 = std::string{IAC, SB, NAWS, 0, IAC, IAC, 0, 25, IAC, SE};
  const std::string ttype =
      std::string{IAC, SB, TTYPE, 0} + "XTERM-256COLOR" + std::string{IAC, SE};
  // Outside a subnegotiation the doubled IAC is one typed 0xFF. NOP and the subnegotiations get no
  // answer, which leaves AYT and then WILL NAWS to be answered, in that order.
  const std::string in = "a" + naws + "b" + ttype + std::string{IAC, NOP} + "c" +
                         std::string{IAC, AYT} + naws_255 + std::string{IAC, IAC} + "d" +
                         Cmd(WILL, NAWS) + "e";
  // The literal is broken after `\xff` because d and e are hex digits and would be read as part of
  // the escape.
  const std::string want_data =
      "abc\xff"
      "de";
  // Are-you-there is answered, in its place among the answers.
  const std::string want_answer = std::string(Telnet::kAreYouThereAnswer) + Cmd(DONT, NAWS);
  // Both ends are included: cuts at 0 and at the full length make one of the two reads empty,
  // which must change nothing.
  for (size_t cut = 0; cut <= in.size(); ++cut) {
    Session s;
    std::string data;
    std::string answer = s.Answer(in.substr(0, cut), &data);
    answer += s.Answer(in.substr(cut), &data);
    EXPECT_EQ(data, want_data) << "cut at " << cut;
    EXPECT_EQ(answer, want_answer) << "cut at " << cut;
  }
}

TEST(Telnet, ASubnegotiationTooLongToHoldIsDroppedWholeToo) {
  Session s;
  std::string data;
  // The closing IAC SE must still be noticed after the contents have outgrown what is held;
  // otherwise the "b" would be swallowed as well.
  s.Answer(
      "a" + std::string{IAC, SB, TTYPE, 0} + std::string(40000, 'A') + std::string{IAC, SE} + "b",
      &data);
  EXPECT_EQ(data, "ab");
}

TEST(Telnet, EnterIsOneCarriageReturnWhateverTheClientSendsAfterIt) {
  const struct {
    // Each string is a separate read, so the fact that a CR came last has to outlive the call. The
    // strings holding a NUL are given a length, or they would end at it.
    std::vector<std::string> reads;
    std::string want;
  } cases[] = {
      {{std::string("y\r\0", 3)}, "y\r"},
      {{"y\r\n"}, "y\r"},
      {{"y\r", std::string(1, '\0'), "n"}, "y\rn"},  // the NUL in the next read
      {{"\r", "\n"}, "\r"},
      {{"\r\r\n"}, "\r\r"},
      {{std::string("\r\0\r\0", 4)}, "\r\r"},
      {{"\n"}, "\n"},                                      // a line feed alone is a key
      {{std::string("a\0b", 3)}, std::string("a\0b", 3)},  // only after CR
      {{"\r" + Cmd(DO, ECHO_) + "\n"}, "\r"},              // a command between them
  };
  // One LF or NUL is dropped after a CR, and nothing else is: in "\r\r\n" the second CR is a key
  // of its own and only the LF goes. A command in between does not count as the next byte, so the
  // LF after it is dropped too.
  for (const auto& c : cases) {
    Session s;
    std::string data;
    for (const auto& r : c.reads) s.Answer(r, &data);
    EXPECT_EQ(data, c.want) << testing::PrintToString(c.reads);
  }
}

TEST(Telnet, OutputDoublesEvery0xFF) {
  Session s;
  // Four 0xFF go in over two calls and eight come out, the second call adding to what the first
  // left. The literal is broken because b is a hex digit.
  s.telnet.Send(
      "a\xff"
      "b\xff\xff");
  s.telnet.Send("\xff");
  EXPECT_EQ(s.telnet.output(),
            "a\xff\xff"
            "b\xff\xff\xff\xff\xff\xff");
}

}  // namespace
}  // namespace tv
