// The telnet side of a caller's connection, through libtelnet: the options a
// door wants (binary both ways, we echo, no go-ahead, the window size),
// commands taken out of what the caller types, 0xFF doubled in what we send.
#pragma once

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
  // answers to their negotiation to `wire`.
  void receive(std::string_view from_caller, std::string& typed, std::string& wire);

  // Appends `data` to `wire` as telnet data.
  void send(std::string_view data, std::string& wire);

  // The size the caller's window announced (NAWS); 0 while unknown.
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Set when a window size has arrived since the last call.
  bool take_size_change();

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* user);

  telnet_t* telnet_ = nullptr;
  std::string* typed_ = nullptr;
  std::string* wire_ = nullptr;
  EnterFolder enter_;
  int columns_ = 0;
  int rows_ = 0;
  bool size_changed_ = false;
};
