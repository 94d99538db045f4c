// Notes in the error log (tverror.log) about failures the game gets over
// by itself: the sysop should hear of them, the caller plays on.
#pragma once

#include <string>

namespace tv {

struct GameStore;

// The line that ends every entry of the log.
inline const std::string kLogRule = std::string(40, '-') + "\r\n";

// Appends `what`, the date and time and a rule line. A log that cannot be
// written (or is a link or a special file) is not worth stopping for: the
// note goes to standard error instead.
void LogNotice(GameStore& store, const std::string& what);

}  // namespace tv
