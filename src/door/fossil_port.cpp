#include "door/fossil_port.h"

#include "base/errors.h"
#include "platform/clock.h"

namespace tv {

namespace {
constexpr uint16_t Ax(uint8_t function, uint8_t al = 0) {
  return static_cast<uint16_t>(function << 8 | al);
}
}  // namespace

FossilPort::FossilPort(Clock& clock, std::unique_ptr<Fossil> fossil, int16_t port)
    : clock_(clock),
      fossil_(std::move(fossil)),
      port_(port),
      direct_(dynamic_cast<StdioFossil*>(fossil_.get())) {
  // No queued byte may wait while the game pauses or animates.
  clock_.before_sleep = [this] { fossil_->Flush(); };
  // The emulation reads the line while the game pauses: telnet is answered
  // and a hang-up seen at once.
  if (direct_) clock_.wait_on_line = [this](int64_t ms) { return direct_->WaitLine(ms); };
}

FossilPort::~FossilPort() {
  clock_.before_sleep = nullptr;
  clock_.wait_on_line = nullptr;
}

void FossilPort::Close() {
  clock_.before_sleep = nullptr;
  clock_.wait_on_line = nullptr;
  fossil_->Close();
}

bool FossilPort::LineUp() { return (Call(Ax(fossil::kStatus)) & fossil::kCarrier) != 0; }

void FossilPort::PollPort() {
  bool carrier = false;
  for (int i = 0; i < 10; ++i) {
    FossilStatus = Call(Ax(fossil::kStatus));
    carrier = (FossilStatus & fossil::kCarrier) != 0;
    if (FossilStatus & fossil::kOverrun) Call(Ax(fossil::kPurgeInput));
    // The emulation's line, once gone, never comes back (end of input, a
    // reset, SIGHUP): the hang-up is final at the first look.
    if (!carrier && direct_) break;
    if (!carrier) clock_.SleepMs(500);
    // With the line up, the emulation's next calls, made microseconds
    // later, would return this same word (queued output is answered from
    // its own state; a fresh look at an idle line sees nothing new): the
    // ten calls matter only while the carrier is away.
    if (direct_ && carrier && !(FossilStatus & fossil::kOverrun)) break;
  }
  if (!carrier) Raise(err::kCarrierLost);
}

void FossilPort::TransmitWhenRoom(char c) {
  do PollPort();
  while (!(FossilStatus & fossil::kRoom));
  Call(Ax(fossil::kTransmit, static_cast<uint8_t>(c)));
}

void FossilPort::Send(std::string_view text) {
  // The game waits here for the output buffer to empty: what is queued
  // goes now.
  fossil_->Flush();
  do PollPort();
  while (!(FossilStatus & fossil::kEmpty));
  TransmitAll(text);
  // One write per text: nothing stays queued once it has been handed over.
  fossil_->Flush();
}

void FossilPort::SendFileLine(std::string_view line) {
  // A screen file goes out without waiting for an empty buffer; its lines
  // are queued and leave in large writes (at the latest when the game next
  // sends, pauses or waits for a key).
  TransmitAll(line);
  TransmitAll("\r\n");
}

void FossilPort::TransmitAll(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Once the emulation answers from its own state, the remaining polls
    // and transmits are one append.
    if (direct_ && direct_->TransmitRun(bytes.substr(i))) return;
    TransmitWhenRoom(bytes[i]);
  }
}

bool FossilPort::CharWaiting() {
  fossil_->Flush();
  PollPort();
  return (FossilStatus & fossil::kDataWaiting) != 0;
}

char FossilPort::ReadChar() { return static_cast<char>(Call(Ax(fossil::kReceive)) & 0xFF); }

}  // namespace tv
