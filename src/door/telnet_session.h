// The telnet side of a caller's connection: the options a door wants (binary
// both ways, we echo, no go-ahead, the window size), commands taken out of
// what the caller types, 0xFF doubled in what we send.
//
// What the caller sends is read here first, byte by byte: data, commands and
// subnegotiations are told apart before libtelnet sees anything, and only the
// option negotiations go on to it (its answers follow RFC 1143). No
// subnegotiation ever reaches the library's own parsers (its compression,
// MSSP, ZMP, environment and terminal-type code, for options we never
// agree to): the window size, the one we ask for, is read here, and every
// other subnegotiation is skipped, however long it runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

// Enter arrives as CR LF, CR NUL or a lone CR: one CR goes on in each case.
class EnterFolder {
 public:
  void feed(std::string_view in, std::string& out);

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
  // answers to their negotiation to `wire`. How the bytes are cut into
  // calls changes nothing.
  void receive(std::string_view from_caller, std::string& typed, std::string& wire);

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

  static void on_event(telnet_t* telnet, telnet_event_t* event, void* user);
  void take(std::uint8_t byte, std::string& data);
  void size_byte(std::uint8_t byte, bool doubled);
  void apply_size();

  telnet_t* telnet_ = nullptr;
  std::string* wire_ = nullptr;
  EnterFolder enter_;
  In in_ = In::Data;
  std::uint8_t command_ = 0;
  std::uint8_t size_[4] = {};
  int size_count_ = 0;
  bool last_doubled_ = false;  // the last of the four came as IAC IAC
  int columns_ = 0;
  int rows_ = 0;
  bool size_changed_ = false;
};
