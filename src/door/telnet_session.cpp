#include "door/telnet_session.h"

#include <libtelnet.h>

#include <cstdlib>

void EnterFolder::feed(std::string_view in, std::string& out) {
  for (char c : in) {
    const bool second_half = after_cr_ && (c == '\n' || c == '\0');
    after_cr_ = c == '\r';
    if (!second_half) out += c;
  }
}

namespace {

// What we agree to. Requests outside the table are refused by libtelnet.
const telnet_telopt_t OPTIONS[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

constexpr std::uint8_t IAC = TELNET_IAC, SB = TELNET_SB, SE = TELNET_SE;

bool is_negotiation(std::uint8_t command) {
  return command == TELNET_WILL || command == TELNET_WONT || command == TELNET_DO || command == TELNET_DONT;
}

}  // namespace

TelnetSession::TelnetSession() {
  telnet_ = telnet_init(OPTIONS, on_event, 0, this);
  if (!telnet_) std::abort();  // out of memory
}

TelnetSession::~TelnetSession() { telnet_free(telnet_); }

void TelnetSession::on_event(telnet_t*, telnet_event_t* ev, void* user) {
  auto* self = static_cast<TelnetSession*>(user);
  // libtelnet is given negotiations only: all it has to say is its answers.
  if (ev->type == TELNET_EV_SEND && self->wire_) self->wire_->append(ev->data.buffer, ev->data.size);
}

void TelnetSession::start(std::string& wire) {
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  wire_ = nullptr;
}

void TelnetSession::apply_size() {
  columns_ = size_[0] << 8 | size_[1];
  rows_ = size_[2] << 8 | size_[3];
  size_changed_ = true;
}

void TelnetSession::size_byte(std::uint8_t byte, bool doubled) {
  size_[size_count_++] = byte;
  last_doubled_ = doubled;
  in_ = size_count_ == 4 ? In::SizeEnd : In::Size;
}

// One byte from the caller. A malformed command costs at most itself: the
// byte that shows it is malformed is read again as what it can still be.
void TelnetSession::take(std::uint8_t byte, std::string& data) {
  switch (in_) {
    case In::Data:
      if (byte == IAC) in_ = In::Command;
      else data += static_cast<char>(byte);
      return;

    case In::Command:
      in_ = In::Data;
      if (byte == IAC) data += static_cast<char>(IAC);
      else if (is_negotiation(byte)) command_ = byte, in_ = In::Option;
      else if (byte == SB) in_ = In::SubOption;
      // Any other command (NOP, AYT, break, a stray SE) asks nothing of a door.
      return;

    case In::Option: {
      const char negotiation[3] = {static_cast<char>(IAC), static_cast<char>(command_), static_cast<char>(byte)};
      telnet_recv(telnet_, negotiation, sizeof negotiation);
      in_ = In::Data;
      return;
    }

    case In::SubOption:
      size_count_ = 0;
      in_ = byte == TELNET_TELOPT_NAWS ? In::Size : In::Skip;
      return;

    case In::Skip:
      if (byte == IAC) in_ = In::SkipIac;
      return;

    case In::SkipIac:
      // IAC IAC is a 255 of the subnegotiation's own; IAC and any other
      // command ends it, and that command is read as one.
      if (byte == IAC) {
        in_ = In::Skip;
      } else if (byte == SE) {
        in_ = In::Data;
      } else {
        in_ = In::Command;
        take(byte, data);
      }
      return;

    // The window size is four bytes, each 255 doubled. Some clients forget
    // to double it: a 255 followed by anything but IAC or SE is such a 255.
    case In::Size:
      if (byte == IAC) in_ = In::SizeIac;
      else size_byte(byte, false);
      return;

    case In::SizeIac:
      if (byte == IAC) {
        size_byte(IAC, true);
      } else if (byte == SE) {
        in_ = In::Data;  // too short to be a size
      } else {
        size_byte(IAC, false);
        take(byte, data);
      }
      return;

    case In::SizeEnd:
      if (byte == IAC) {
        in_ = In::SizeEndIac;
      } else if (byte == SE && last_doubled_) {
        // A last 255 undoubled: its IAC and the closing IAC SE were read as
        // IAC IAC, so the SE comes alone.
        apply_size();
        in_ = In::Data;
      } else {
        in_ = In::Skip;  // too long to be a size: ignored to its end
      }
      return;

    case In::SizeEndIac:
      if (byte == SE) {
        apply_size();
        in_ = In::Data;
      } else if (byte == IAC) {
        in_ = In::Skip;  // a fifth byte: too long to be a size
      } else {
        in_ = In::Command;
        take(byte, data);
      }
      return;
  }
}

void TelnetSession::receive(std::string_view from_caller, std::string& typed, std::string& wire) {
  wire_ = &wire;
  std::string data;
  for (char c : from_caller) take(static_cast<std::uint8_t>(c), data);
  enter_.feed(data, typed);
  wire_ = nullptr;
}

void TelnetSession::send(std::string_view data, std::string& wire) {
  wire_ = &wire;
  telnet_send(telnet_, data.data(), data.size());
  wire_ = nullptr;
}

bool TelnetSession::take_size_change() {
  const bool changed = size_changed_;
  size_changed_ = false;
  return changed;
}
