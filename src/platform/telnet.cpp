#include "platform/telnet.h"

#include <libtelnet.h>

#include <cstddef>  // libtelnet.h needs size_t declared
#include <new>

namespace tv {

namespace {

// What the door supports (the Q method of RFC 1143 runs in libtelnet from
// this table): it echoes, suppresses go-ahead and sends binary; it accepts
// the client's suppress-go-ahead and binary. Every other request is refused,
// and a request that changes no state gets no answer.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

Telnet::Telnet() {
  telnet_ = telnet_init(kOptions, &Telnet::OnEvent, 0, this);
  if (!telnet_) throw std::bad_alloc();
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
}

Telnet::~Telnet() { telnet_free(telnet_); }

void Telnet::Receive(std::string_view bytes, std::string& data) {
  data_ = &data;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  data_ = nullptr;
}

void Telnet::Send(std::string_view data) { telnet_send(telnet_, data.data(), data.size()); }

void Telnet::OnEvent(telnet_t*, telnet_event_t* ev, void* self) {
  auto* me = static_cast<Telnet*>(self);
  switch (ev->type) {
    case TELNET_EV_DATA:
      me->Data(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      me->output_.append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_WARNING:
      // A subnegotiation longer than libtelnet's buffer: it goes back to
      // reading data in the middle of it. Up to the next command (its end)
      // that is no typed text either. Only the message tells this warning
      // from the others (its error code is not set).
      if (std::string_view(ev->error.msg).starts_with("subnegotiation buffer size limit"))
        me->skipping_ = true;
      break;
    case TELNET_EV_IAC:
      // Are-you-there wants visible evidence: a mark at the cursor, which is
      // then put back where the game left it.
      if (ev->iac.cmd == TELNET_AYT) me->output_ += kAreYouThereAnswer;
      me->skipping_ = false;
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      me->skipping_ = false;
      break;
    default:
      // Negotiation results, subnegotiations (window size, terminal type),
      // other commands and protocol faults: nothing the game sees.
      break;
  }
}

void Telnet::Data(const char* bytes, size_t size) {
  if (!data_ || skipping_) return;
  // Clients send Enter as CR NUL or CR LF, in binary mode too.
  for (size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (after_cr_ && (c == '\0' || c == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    *data_ += c;
  }
}

}  // namespace tv
