/*
 * Writes one dated note to the error log, formatting it whole before the append so that a
 * GameError there hands the same text to ReportUnlogged.
 */
#include "data/game_log.h"

#include "base/errors.h"
#include "data/game_store.h"
#include "platform/descriptors.h"

namespace tv {

void LogNotice(GameStore& store, const std::string& what) {
  const std::string entry = what + "\r\nDate: " + store.clock.DateText() +
                            "  Time: " + store.clock.TimeText() + "\r\n" + kLogRule;
  try {
    store.files.Append("tverror.log", entry);
  } catch (const GameError&) {
    ReportUnlogged(entry);  // never the caller's stream
  }
}

}  // namespace tv
