// Small text rules shared by the drop-file readers and the local login:
// numbers clamped to their fields, and the caller's name cleaned and split
// into its parts. (Numbers are read by LeadingWholeNumber, base/text.h.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/formats.h"
#include "base/text.h"

namespace tv {

struct CallInfo;

namespace dropfile {

// A minutes figure for the 16-bit MinutesLeft: clamped, never an overflow.
int16_t ClampMinutes(int64_t minutes);
// A 16-bit value such as a port number, clamped the same way.
int16_t Clamp16(int64_t value);

// A control byte (below 32, or 127) in a name becomes a blank, so no
// terminal code from a drop file or the keyboard reaches a screen, a
// bulletin or the player file. `keep_zero` leaves zero bytes for readers
// whose records fill names with them.
std::string CleanName(std::string name, bool keep_zero = false);

// The name splitting of the text readers: `raw` into the 25-character
// CallerName field, then CallerFirstName and CallerName by the game's
// rules, and CallerLastName after them.
void SplitCallerName(CallInfo& call, const std::string& raw);
// CallerLastName: what follows the first blank of CallerName, trimmed.
void SetLastName(CallInfo& call);

// The lines of a text drop file, ended by CR LF, LF CR, LF or any mixture
// of them, or by CR alone in a file without any LF (some BBS packages write
// those). Other CRs in a file that has LF line ends stay in their lines, so
// a doubled CR before the LF adds no line; CRs just after an LF are part of
// that line end, so no line (a name) starts with one.
std::vector<std::string> SplitDropLines(std::string_view data);

// The lines of a text drop file (SplitDropLines); asking for a line past
// the end raises "Input past end of file" (62).
class DropLines {
 public:
  explicit DropLines(std::string_view data);
  const std::string& Line(size_t n) const;  // from 1
  size_t Count() const { return lines_.size(); }

 private:
  std::vector<std::string> lines_;
};

// The first comma-separated item of a line, blanks around it removed.
std::string FirstItem(std::string_view line);

}  // namespace dropfile
}  // namespace tv
