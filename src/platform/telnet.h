// The telnet protocol on a socket the BBS hands over (DOOR32.SYS comm type
// 2): the BBS leaves telnet to the door there. The protocol itself is
// Debian's libtelnet; this is the door's policy around it.
#pragma once

#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace tv {

class Telnet {
 public:
  // The answer to IAC AYT.
  static constexpr std::string_view kAreYouThereAnswer = "[Yes]\b\b\b\b\b";

  // Queues the opening offer: the door echoes and suppresses go-ahead
  // (the client's character mode, no local echo) and asks for binary both
  // ways, so CP437 bytes pass.
  Telnet();
  ~Telnet();
  Telnet(const Telnet&) = delete;
  Telnet& operator=(const Telnet&) = delete;

  // Bytes from the socket: what the caller typed is appended to `data`,
  // every command and subnegotiation removed (also when split between
  // calls), CR NUL and CR LF read as one CR. Answers to the client's option
  // requests are queued for sending.
  void Receive(std::string_view bytes, std::string& data);
  // Game output, 0xFF doubled, queued for sending.
  void Send(std::string_view data);
  // What must go out on the socket, in order.
  std::string& output() { return output_; }

 private:
  static void OnEvent(telnet_t* t, telnet_event_t* ev, void* self);
  void Data(const char* bytes, size_t size);

  telnet_t* telnet_ = nullptr;
  std::string output_;
  std::string* data_ = nullptr;  // where received data goes, during Receive
  bool after_cr_ = false;
  bool skipping_ = false;  // inside a subnegotiation too long to hold
};

}  // namespace tv
