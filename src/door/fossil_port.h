// The caller's line through the FOSSIL calls: every operation is made of
// interrupt 14h calls exactly as the game makes them on DOS.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/fossil.h"
#include "platform/remote_port.h"

namespace tv {

class Clock;

class FossilPort final : public RemotePort {
 public:
  // `port` is the 0-based port number passed in DX.
  FossilPort(Clock& clock, std::unique_ptr<Fossil> fossil, int16_t port);
  ~FossilPort() override;

  // Ten status calls; overrun purges; each poll without carrier waits half
  // a second; raises 155 when the tenth shows no carrier.
  void PollPort();

  void Send(std::string_view text) override;
  void SendFileLine(std::string_view line) override;
  bool CharWaiting() override;
  char ReadChar() override;
  int WaitFd() const override { return fossil_->WaitFd(); }
  void SetUtf8Output(bool avatar) override { fossil_->SetUtf8Output(avatar); }
  void ExpectReports() override { fossil_->ExpectReports(); }
  std::string TakeReport() override { return fossil_->TakeReport(); }
  void Close() override;
  bool LineUp() override;

  uint16_t FossilStatus = 0;
  Fossil& fossil() { return *fossil_; }

 private:
  void TransmitWhenRoom(char c);
  // Every byte as TransmitWhenRoom would send it, in runs where it can.
  void TransmitAll(std::string_view bytes);
  // The emulation is called directly (its calls inline); any other FOSSIL
  // through the interface.
  uint16_t Call(uint16_t ax) {
    return direct_ ? direct_->Int14(ax, port_) : fossil_->Int14(ax, port_);
  }

  Clock& clock_;
  std::unique_ptr<Fossil> fossil_;
  int16_t port_;
  StdioFossil* direct_ = nullptr;
};

}  // namespace tv
