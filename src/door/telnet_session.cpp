#include "door/telnet_session.h"

#include <libtelnet.h>

#include <cstdlib>

void EnterFolder::feed(std::string_view in, std::string& out, bool binary) {
  for (char c : in) {
    const bool second_half = after_cr_ && (c == '\n' || (c == '\0' && !binary));
    after_cr_ = c == '\r';
    if (!second_half) out += c;
  }
}

namespace {

constexpr std::uint8_t IAC = TELNET_IAC, SB = TELNET_SB, SE = TELNET_SE;
constexpr std::uint8_t WILL = TELNET_WILL, WONT = TELNET_WONT, DO = TELNET_DO, DONT = TELNET_DONT;
constexpr std::uint8_t BINARY = TELNET_TELOPT_BINARY, ECHO = TELNET_TELOPT_ECHO, SGA = TELNET_TELOPT_SGA,
                       NAWS = TELNET_TELOPT_NAWS;

bool is_negotiation(std::uint8_t command) {
  return command == WILL || command == WONT || command == DO || command == DONT;
}

// What we agree to: on our side binary, echo and no go-ahead; on the
// caller's binary, no go-ahead and the window size. Anything else is refused.
bool we_may(std::uint8_t option) { return option == BINARY || option == ECHO || option == SGA; }
bool caller_may(std::uint8_t option) { return option == BINARY || option == SGA || option == NAWS; }

}  // namespace

TelnetSession::TelnetSession() {
  // Only telnet_send is used: no option of libtelnet's own is ever on.
  static const telnet_telopt_t NONE[] = {{-1, 0, 0}};
  telnet_ = telnet_init(NONE, on_event, 0, this);
  if (!telnet_) std::abort();  // out of memory
}

TelnetSession::~TelnetSession() { telnet_free(telnet_); }

void TelnetSession::on_event(telnet_t*, telnet_event_t* ev, void* user) {
  auto* self = static_cast<TelnetSession*>(user);
  if (ev->type == TELNET_EV_SEND && self->wire_) self->wire_->append(ev->data.buffer, ev->data.size);
}

void TelnetSession::ask(std::uint8_t command, std::uint8_t option, std::string& wire) {
  Q& side = command == WILL || command == WONT ? options_[option].us : options_[option].him;
  side = command == WILL || command == DO ? Q::WantYes : Q::WantNo;
  wire += {static_cast<char>(IAC), static_cast<char>(command), static_cast<char>(option)};
}

// The caller's negotiation, answered so that no two parties ever loop: a
// request for the state an option is in is not answered.
void TelnetSession::negotiate(std::uint8_t command, std::uint8_t option, std::string& wire) {
  const bool about_us = command == DO || command == DONT;
  const bool enable = command == WILL || command == DO;
  Q& side = about_us ? options_[option].us : options_[option].him;
  const auto answer = [&](std::uint8_t c) {
    wire += {static_cast<char>(IAC), static_cast<char>(c), static_cast<char>(option)};
  };
  const std::uint8_t yes = about_us ? WILL : DO, no = about_us ? WONT : DONT;
  if (enable) {
    switch (side) {
      case Q::No:
        if (about_us ? we_may(option) : caller_may(option)) {
          side = Q::Yes;
          answer(yes);
        } else {
          answer(no);
        }
        return;
      case Q::Yes: return;
      case Q::WantNo: side = Q::No; return;  // refused as asked, then agreed: as RFC 1143, off
      case Q::WantYes: side = Q::Yes; return;
    }
  }
  if (side == Q::Yes) answer(no);
  side = Q::No;
}

void TelnetSession::put_data(std::uint8_t byte, std::string& data) {
  const char c = static_cast<char>(byte);
  enter_.feed(std::string_view(&c, 1), data, options_[BINARY].him == Q::Yes);
}

void TelnetSession::start(std::string& wire) {
  ask(WILL, BINARY, wire);
  ask(DO, BINARY, wire);
  ask(WILL, ECHO, wire);
  ask(WILL, SGA, wire);
  ask(DO, SGA, wire);
  ask(DO, NAWS, wire);
}

void TelnetSession::apply_size() {
  columns_ = size_[0] << 8 | size_[1];
  rows_ = size_[2] << 8 | size_[3];
  size_changed_ = true;
  ++sizes_read_;
}

void TelnetSession::size_byte(std::uint8_t byte, bool doubled) {
  size_[size_count_++] = byte;
  last_doubled_ = doubled;
  in_ = size_count_ == 4 ? In::SizeEnd : In::Size;
}

// One byte from the caller. A malformed command costs at most itself: the
// byte that shows it is malformed is read again as what it can still be.
void TelnetSession::take(std::uint8_t byte, std::string& data, std::string& wire) {
  switch (in_) {
    case In::Data:
      if (byte == IAC) in_ = In::Command;
      else put_data(byte, data);
      return;

    case In::Command:
      in_ = In::Data;
      if (byte == IAC) put_data(IAC, data);
      else if (is_negotiation(byte)) command_ = byte, in_ = In::Option;
      else if (byte == SB) in_ = In::SubOption;
      // Any other command (NOP, AYT, break, a stray SE) asks nothing of a door.
      return;

    case In::Option:
      negotiate(command_, byte, wire);
      in_ = In::Data;
      return;

    case In::SubOption:
      size_count_ = 0;
      in_ = byte == NAWS ? In::Size : In::Skip;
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
        take(byte, data, wire);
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
        take(byte, data, wire);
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
        take(byte, data, wire);
      }
      return;
  }
}

std::size_t TelnetSession::receive(std::string_view from_caller, std::string& typed, std::string& wire) {
  std::string data;
  std::size_t used = 0;
  while (used < from_caller.size()) {
    const unsigned sizes = sizes_read_;
    take(static_cast<std::uint8_t>(from_caller[used++]), data, wire);
    if (sizes_read_ != sizes) break;
  }
  typed += data;
  return used;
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
