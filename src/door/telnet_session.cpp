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

}  // namespace

TelnetSession::TelnetSession() {
  telnet_ = telnet_init(OPTIONS, on_event, 0, this);
  if (!telnet_) std::abort();  // out of memory
}

TelnetSession::~TelnetSession() { telnet_free(telnet_); }

void TelnetSession::on_event(telnet_t*, telnet_event_t* ev, void* user) {
  auto* self = static_cast<TelnetSession*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA:
      if (self->typed_) self->enter_.feed({ev->data.buffer, ev->data.size}, *self->typed_);
      break;
    case TELNET_EV_SEND:
      if (self->wire_) self->wire_->append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (ev->sub.telopt == TELNET_TELOPT_NAWS && ev->sub.size == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(ev->sub.buffer);
        self->columns_ = b[0] << 8 | b[1];
        self->rows_ = b[2] << 8 | b[3];
        self->size_changed_ = true;
      }
      break;
    default:
      // Warnings and errors from a confused client: libtelnet resynchronises
      // on its own, and the caller can go on typing.
      break;
  }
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

void TelnetSession::receive(std::string_view from_caller, std::string& typed, std::string& wire) {
  typed_ = &typed;
  wire_ = &wire;
  // A byte at a time: libtelnet's recovery from a malformed command (a
  // subnegotiation inside another) depends on where its input is cut, and
  // what the caller typed must not depend on how the network cut it.
  for (char c : from_caller) telnet_recv(telnet_, &c, 1);
  typed_ = nullptr;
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
