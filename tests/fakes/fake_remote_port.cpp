/*
 * Sent text piles up in one string and scripted bytes leave a queue from the front; without
 * carrier, sending and polling raise.
 */
#include "fakes/fake_remote_port.h"

#include "base/errors.h"

namespace tv {

void FakeRemotePort::Send(std::string_view text) {
  if (!carrier) Raise(err::kCarrierLost);
  sent.append(text);
}

void FakeRemotePort::SendFileLine(std::string_view line) {
  Send(line);
  Send("\r\n");
}

bool FakeRemotePort::CharWaiting() {
  ++polls;
  if (!carrier) Raise(err::kCarrierLost);
  return !incoming.empty();
}

// The carrier isn't checked here, so queued bytes stay readable after it drops.
char FakeRemotePort::ReadChar() {
  if (incoming.empty()) Raise(err::kDeviceIO, "read with nothing waiting");
  const char c = incoming.front();
  incoming.pop_front();
  return c;
}

}  // namespace tv
