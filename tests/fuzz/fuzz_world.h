// What every fuzz target shares: a Session on fakes, and the rule that a bad
// input may only ever end in an error number (a GameError, or the visit
// ended through the error trap). Anything else escapes and crashes the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/errors.h"
#include "fakes/fake_console.h"
#include "platform/console.h"
#include "support/game_fixture.h"

namespace tv::fuzz {

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Runs `body`; the endings a bad file may have are accepted.
inline void ExpectOnlyErrorNumbers(const std::function<void()>& body) {
  try {
    body();
  } catch (const GameError&) {
  } catch (const EndVisit&) {
  } catch (const AbortProcess&) {
  } catch (const FakeConsole::ScriptEnded&) {
  }
}

}  // namespace tv::fuzz
