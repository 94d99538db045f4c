/*
 * Joins a zero character and its scan code into one key.
 */
#include "platform/remote_port.h"

namespace tv {

std::string RemotePort::ReadKey() {
  std::string key(1, ReadChar());
  if (key[0] == '\0') key += ReadChar();
  return key;
}

}  // namespace tv
