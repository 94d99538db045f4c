// Test double of the platform's remote port: linked into tests only.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/remote_port.h"

namespace tv {

// A caller for tests: records what is sent and hands out scripted bytes.
class FakeRemotePort : public RemotePort {
 public:
  std::string sent;
  std::deque<char> incoming;
  bool carrier = true;
  int polls = 0;
  // The last SetUtf8Output call: -1 none, 0 ANSI, 1 AVATAR.
  int utf8_avatar = -1;

  void Type(std::string_view chars) { incoming.insert(incoming.end(), chars.begin(), chars.end()); }

  void Send(std::string_view text) override;
  void SendFileLine(std::string_view line) override;
  bool CharWaiting() override;
  char ReadChar() override;
  int WaitFd() const override { return -1; }
  void SetUtf8Output(bool avatar) override { utf8_avatar = avatar ? 1 : 0; }
};

}  // namespace tv
