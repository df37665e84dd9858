// Telnet as the door speaks it.
#include <gtest/gtest.h>

#include <string>

#include "door/telnet_session.h"

namespace {

constexpr char IAC = '\xFF';
const std::string WILL = "\xFF\xFB", WONT = "\xFF\xFC", DO = "\xFF\xFD", DONT = "\xFF\xFE";
const std::string SB = "\xFF\xFA", SE = "\xFF\xF0";
const std::string BINARY(1, '\0'), ECHO_(1, '\x01'), SGA(1, '\x03'), TTYPE(1, '\x18'), NAWS(1, '\x1F');

struct Received {
  std::string typed, wire;
};

Received receive(TelnetSession& t, const std::string& bytes) {
  Received r;
  for (std::size_t at = 0; at < bytes.size();) at += t.receive(std::string_view(bytes).substr(at), r.typed, r.wire);
  return r;
}

TEST(Telnet, OffersBinaryEchoAndSuppressGoAheadAndAsksForTheWindowSize) {
  TelnetSession t;
  std::string wire;
  t.start(wire);
  EXPECT_EQ(wire, WILL + BINARY + DO + BINARY + WILL + ECHO_ + WILL + SGA + DO + SGA + DO + NAWS);
}

TEST(Telnet, NegotiationIsAnswered) {
  struct Case {
    std::string from_caller;
    std::string answer;
  } cases[] = {
      {DO + BINARY + WILL + BINARY + DO + ECHO_ + DO + SGA + WILL + SGA, ""},  // agreed: nothing more to say
      {DO + TTYPE, WONT + TTYPE},
      {WILL + TTYPE, DONT + TTYPE},
      {WILL + ECHO_, DONT + ECHO_},  // the caller's side must not echo too
      {DONT + ECHO_ + DO + ECHO_, WILL + ECHO_},
      // A client that turns an option off and on again gets it back.
      {DONT + SGA + DO + SGA, WILL + SGA},
      {DONT + BINARY + DO + BINARY, WILL + BINARY},
      {WONT + BINARY + WILL + BINARY, DO + BINARY},
      {WONT + SGA + WILL + SGA, DO + SGA},
      {WONT + NAWS + WILL + NAWS, DO + NAWS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.from_caller));
    TelnetSession t;
    std::string opening;
    t.start(opening);
    const Received r = receive(t, c.from_caller);
    EXPECT_EQ(r.wire, c.answer);
    EXPECT_EQ(r.typed, "");
  }
}

TEST(Telnet, WindowSizeComesFromNaws) {
  TelnetSession t;
  std::string opening;
  t.start(opening);
  EXPECT_EQ(t.columns(), 0);
  const Received r = receive(t, "a" + WILL + NAWS + SB + NAWS + std::string("\x00\x84\x00\x32", 4) + SE + "b");
  EXPECT_EQ(r.typed, "ab");
  EXPECT_TRUE(t.take_size_change());
  EXPECT_FALSE(t.take_size_change());
  EXPECT_EQ(t.columns(), 132);
  EXPECT_EQ(t.rows(), 50);
  // 255 columns: the size's own 0xFF is doubled inside the subnegotiation.
  receive(t, SB + NAWS + std::string("\x00\xFF\xFF\x00\x19", 5) + SE);
  EXPECT_EQ(t.columns(), 255);
  EXPECT_EQ(t.rows(), 25);
}

TEST(Telnet, IacIsDoubledBothWaysAndCommandsLeaveTheTypedBytes) {
  TelnetSession t;
  std::string opening;
  t.start(opening);
  std::string wire;
  t.send("a\xFF\xFF" "b", wire);
  EXPECT_EQ(wire, "a\xFF\xFF\xFF\xFF" "b");
  // IAC IAC is one 0xFF typed; NOP, AYT and a split command are taken out.
  Received r = receive(t, std::string("x") + IAC + IAC + "y" + IAC + "\xF1" + "z" + IAC);
  r.typed += receive(t, "\xF1!").typed;
  EXPECT_EQ(r.typed, "x\xFFyz!");
}

// Found by fuzzing: libtelnet recovers from a bad command inside a
// subnegotiation differently depending on where its input is cut.
TEST(Telnet, TypedKeysDoNotDependOnHowTheNetworkCutTheBytes) {
  const std::string bytes = SB + "V" + std::string("\xFF\0\xFF\0", 4) + "b'" + "ok\r\n";
  TelnetSession whole, cut;
  const std::string typed = receive(whole, bytes).typed;
  std::string typed_cut;
  for (char c : bytes) typed_cut += receive(cut, std::string(1, c)).typed;
  EXPECT_EQ(typed, typed_cut);
  EXPECT_NE(typed.find("ok\r"), std::string::npos) << "the keys after it arrive";
}

// What a subnegotiation holds is never typed, however long it runs, and one
// we never asked for is not parsed at all; a malformed one costs at most
// itself: the keys after it arrive, each once.
TEST(Telnet, SubnegotiationsNeverReachTheFormAndABadOneCostsAtMostItself) {
  const std::string MSSP(1, '\x46'), COMPRESS2(1, '\x56'), ZMP(1, '\x5D');
  std::string long_tail(20 * 1024, 'x');
  long_tail += "\x1b[A\x1b";  // an Esc past libtelnet's buffer once ended the form
  struct Case {
    const char* what;
    std::string bytes;   // followed by "ok"
    int columns, rows;   // the size read from it; 0: none
  } cases[] = {
      {"longer than 16 KiB", SB + TTYPE + long_tail + SE, 0, 0},
      {"window size longer than 16 KiB", SB + NAWS + long_tail + SE, 0, 0},
      {"MSSP of 512 bytes", SB + MSSP + std::string(1, '\x01') + std::string(510, 'v') + SE, 0, 0},
      {"start of compression", SB + COMPRESS2 + SE, 0, 0},
      {"ZMP", SB + ZMP + std::string("ping\0", 5) + SE, 0, 0},
      {"width 255 undoubled", SB + NAWS + std::string("\x00\xFF\x00\x19", 4) + SE, 255, 25},
      {"height 255 undoubled", SB + NAWS + std::string("\x00\x50\x00\xFF", 4) + SE, 80, 255},
      {"both 255 undoubled", SB + NAWS + std::string("\x00\xFF\x00\xFF", 4) + SE, 255, 255},
      {"window size too short", SB + NAWS + std::string("\x00\x50", 2) + SE, 0, 0},
      {"window size of five bytes, the fifth SE's code", SB + NAWS + std::string("\x00\x50\x00\x19\xF0", 5) + SE, 0, 0},
      {"a 255 doubled inside one we skip", SB + TTYPE + "\xFF\xFF" + "abc" + SE, 0, 0},
      {"ended by a negotiation", SB + TTYPE + "abc" + WILL + SGA, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetSession t;
    std::string opening;
    t.start(opening);
    const Received r = receive(t, "<" + c.bytes + "ok");
    EXPECT_TRUE(r.typed == "<ok") << testing::PrintToString(r.typed.substr(0, 40));
    EXPECT_EQ(t.columns(), c.columns);
    EXPECT_EQ(t.rows(), c.rows);
    // Whatever came, the next size report is read.
    receive(t, SB + NAWS + std::string("\x00\x84\x00\x32", 4) + SE);
    EXPECT_EQ(t.columns(), 132);
    EXPECT_EQ(t.rows(), 50);
  }
}

// Options we never offered are refused, compression among them.
TEST(Telnet, OptionsNotOfferedAreRefused) {
  const std::string COMPRESS2(1, '\x56'), MSSP(1, '\x46');
  TelnetSession t;
  std::string opening;
  t.start(opening);
  EXPECT_EQ(receive(t, DO + COMPRESS2).wire, WONT + COMPRESS2);
  EXPECT_EQ(receive(t, WILL + COMPRESS2).wire, DONT + COMPRESS2);
  EXPECT_EQ(receive(t, DO + MSSP).wire, WONT + MSSP);
  EXPECT_EQ(receive(t, SB + COMPRESS2 + SE + "ab").typed, "ab") << "no key swallowed";
}

TEST(Telnet, CrLfCrNulAndALoneCrAreOneEnterEach) {
  struct Case {
    std::string from_caller;
    std::string typed;
  } cases[] = {
      {"a\r\nb", "a\rb"},
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\rb", "a\rb"},
      {"\r\r\n\r", "\r\r\r"},
      {"a\nb", "a\nb"},  // a line feed alone stays what it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.from_caller));
    TelnetSession t;
    EXPECT_EQ(receive(t, c.from_caller).typed, c.typed);
  }
  // The pair split over two reads is still one Enter.
  TelnetSession t;
  std::string typed = receive(t, "a\r").typed;
  typed += receive(t, std::string("\0b", 2)).typed;
  EXPECT_EQ(typed, "a\rb");
}

}  // namespace

namespace {

// Once the caller has agreed to send binary (as the door asks), CR NUL is no
// longer telnet's Enter: the NUL is data, a DoorWay key's first byte.
TEST(Telnet, InBinaryABareCrIsEnterAndTheNulAfterItIsData) {
  const struct {
    bool binary;
    std::string from_caller, typed;
  } cases[] = {
      {true, std::string("56\r\0;", 5), std::string("56\r\0;", 5)},  // Enter, then F1 as DoorWay sends it
      {true, "a\r\nb", "a\rb"},
      {false, std::string("56\r\0;", 5), "56\r;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.from_caller));
    TelnetSession t;
    std::string opening;
    t.start(opening);
    if (c.binary) {
      EXPECT_EQ(receive(t, WILL + BINARY).wire, "");
    }
    EXPECT_EQ(receive(t, c.from_caller).typed, c.typed);
  }
}

// A size report ends a read: the keys before it are taken first, under the
// size they were typed in.
TEST(Telnet, AWindowSizeEndsWhatOneCallReads) {
  TelnetSession t;
  std::string opening;
  t.start(opening);
  const std::string bytes = "ab" + SB + NAWS + std::string("\x00\x50\x00\x17", 4) + SE + "cd";
  std::string typed, wire;
  const std::size_t used = t.receive(bytes, typed, wire);
  EXPECT_EQ(typed, "ab");
  EXPECT_EQ(used, bytes.size() - 2);
  EXPECT_TRUE(t.take_size_change());
  EXPECT_EQ(t.rows(), 23);
  typed.clear();
  EXPECT_EQ(t.receive(std::string_view(bytes).substr(used), typed, wire), 2u);
  EXPECT_EQ(typed, "cd");
}

}  // namespace
