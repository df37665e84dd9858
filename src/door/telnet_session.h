// The telnet side of a caller's connection: the options a door wants (binary
// both ways, we echo, no go-ahead, the window size), commands taken out of
// what the caller types, 0xFF doubled in what we send.
//
// What the caller sends is read here alone, byte by byte: data, commands,
// negotiations and subnegotiations are told apart and answered here (the
// negotiation as RFC 1143 has it, without its queue), so libtelnet is given
// nothing of the caller's: it only doubles our 0xFF. The window size, the
// one subnegotiation we ask for, is read whenever it comes (asked or not,
// repeated or not); every other one is skipped, however long it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

// Enter arrives as CR LF, CR NUL or a lone CR: one CR goes on in each case.
// CR NUL is telnet's own (NVT) form: once the caller sends binary, a NUL
// after a CR is data (a DoorWay key right after Enter).
class EnterFolder {
 public:
  void feed(std::string_view in, std::string& out, bool binary = false);

 private:
  bool after_cr_ = false;
};

class TelnetSession {
 public:
  TelnetSession();
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  // Appends to `wire` the door's opening negotiation.
  void start(std::string& wire);

  // Takes bytes from the caller: what they typed goes to `typed`, our
  // answers to their negotiation to `wire`. Stops after a window size
  // report, so that what was typed before it is taken under the old size;
  // returns how many bytes it took. How the bytes are cut into calls
  // changes nothing.
  std::size_t receive(std::string_view from_caller, std::string& typed, std::string& wire);

  // Appends `data` to `wire` as telnet data.
  void send(std::string_view data, std::string& wire);

  // The size the caller's window announced (NAWS); 0 while unknown.
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Set when a window size has arrived since the last call.
  bool take_size_change();

 private:
  // Where the reading of the caller's bytes stands.
  enum class In : std::uint8_t {
    Data,
    Command,      // after IAC
    Option,       // after IAC WILL/WONT/DO/DONT
    SubOption,    // after IAC SB
    Skip,         // inside a subnegotiation we don't read
    SkipIac,      // IAC inside it
    Size,         // inside the window size's four bytes
    SizeIac,      // IAC among them
    SizeEnd,      // all four came; IAC SE should follow
    SizeEndIac,   // IAC after them
  };

  // One side of an option (RFC 1143, without the queue).
  enum class Q : std::uint8_t { No, Yes, WantNo, WantYes };
  struct Option {
    Q us = Q::No, him = Q::No;
  };

  static void on_event(telnet_t* telnet, telnet_event_t* event, void* user);
  void take(std::uint8_t byte, std::string& data, std::string& wire);
  void put_data(std::uint8_t byte, std::string& data);
  void negotiate(std::uint8_t command, std::uint8_t option, std::string& wire);
  void ask(std::uint8_t command, std::uint8_t option, std::string& wire);
  void size_byte(std::uint8_t byte, bool doubled);
  void apply_size();

  telnet_t* telnet_ = nullptr;
  std::string* wire_ = nullptr;
  Option options_[256];
  EnterFolder enter_;
  In in_ = In::Data;
  std::uint8_t command_ = 0;
  std::uint8_t size_[4] = {};
  int size_count_ = 0;
  bool last_doubled_ = false;  // the last of the four came as IAC IAC
  int columns_ = 0;
  int rows_ = 0;
  bool size_changed_ = false;
  unsigned sizes_read_ = 0;
};
