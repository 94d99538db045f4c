/*
 * Reads, writes and edits the league's settings text. ParseLeagueFile goes line by line, hands
 * each setting to SetLeague or SetBoard by the section it stands in, and checks the whole at the
 * end, raising an error with the line number at the first fault. LeagueFileText writes such a text
 * afresh, while WithBoards and WithBoardLeft edit an existing one line by line so that the sysop's
 * other lines survive. MembersText and ParseMembers carry the boards alone in a one-line form, and
 * there a fault gives an empty result instead of an error. The last two functions only look
 * whether the files exist.
 */
#include "league/league_file.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "base/errors.h"
#include "base/text.h"
#include "data/game_store.h"
#include "platform/signing.h"

namespace tv {

namespace {

// Takes "\r" off too, so a file with "\r\n" line ends reads the same as one with "\n".
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

[[noreturn]] void Bad(int line, const std::string& why) {
  Raise(err::kBadFileNameOrNumber,
        std::string(kLeagueFile) + " line " + std::to_string(line) + ": " + why);
}

// Takes 0 to 1,000,000 with nothing after the digits. The upper limit also keeps the cast to int
// in range, and a number too big for strtol comes back as its largest value and is refused by the
// same test.
int NumberOr(const std::string& v, int line) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || n < 0 || n > 1'000'000) Bad(line, "not a number: " + v);
  return static_cast<int>(n);
}

// A key given twice keeps its last value, and an unknown key is an error, so a misspelt setting is
// not passed over in silence.
void SetLeague(LeagueFile& f, const std::string& key, const std::string& v, int line) {
  if (key == "name") {
    if (v.empty() || v.find_first_of(" \t\r\n") != std::string::npos)
      Bad(line, "a name is one word");
    f.name = v;
  } else if (key == "coordinator") {
    f.coordinator = NumberOr(v, line);
  } else if (key == "board") {
    f.this_board = NumberOr(v, line);
  } else if (key == "inbound") {
    f.inbound = v;
  } else if (key == "outbound") {
    f.outbound = v;
  } else if (key == "flow") {
    f.flow = v;
  } else if (key == "flow zone") {
    f.flow_zone = NumberOr(v, line);
  } else if (key == "quiet days") {
    f.quiet_days = NumberOr(v, line);
  } else if (key == "bulletin") {
    f.bulletin = v;
  } else {
    Bad(line, "no setting " + key);
  }
}

void SetBoard(LeagueBoard& b, const std::string& key, const std::string& v, int line) {
  if (key == "address") {
    if (!ParseFtnAddress(v, b.ftn)) Bad(line, "not an FTN address: " + v);
    b.address = v;
  } else if (key == "key") {
    // The key is kept as raw bytes, two digits to a byte; HexOf turns it back into text when the
    // file is written.
    if (!BytesOfHex(v, b.public_key) || b.public_key.size() != kPublicKeyBytes)
      Bad(line, "a key is 64 hexadecimal digits");
  } else if (key == "left") {
    const std::string yes = Lower(v);
    if (yes != "yes" && yes != "no") Bad(line, "left is yes or no");
    b.left = yes == "yes";
  } else {
    Bad(line, "no board setting " + key);
  }
}

// Run once all lines are read, because the league section may name boards that are listed further
// down. The order counts: the coordinator must be found before its `left` is looked at. An empty
// address or key here means that its line was missing, since SetBoard refuses malformed ones.
void CheckWhole(const LeagueFile& f) {
  if (f.name.empty()) Bad(0, "no league name");
  if (f.Board(f.coordinator) == nullptr) Bad(0, "the coordinator is not among the boards");
  if (f.Board(f.coordinator)->left) Bad(0, "the coordinator cannot leave its own league");
  if (f.Board(f.this_board) == nullptr) Bad(0, "this board is not among the boards");
  if (f.inbound.empty() || f.outbound.empty()) Bad(0, "no inbound or outbound");
  for (const LeagueBoard& b : f.boards)
    if (b.address.empty() || b.public_key.empty())
      Bad(0, "board " + std::to_string(b.number) + " lacks its address or key");
}

// The section a "[...]" line opens, lower case; "" for any other line.
std::string SectionOf(const std::string& trimmed) {
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return {};
  return Lower(Trimmed(trimmed.substr(1, trimmed.size() - 2)));
}

// The board a section is for; 0 when it is no board's.
int SectionBoard(const std::string& section) {
  // `rfind` with position 0 tests for the prefix only. "board 12" gives 12, while "board 300" and
  // "board x" give 0; unlike ParseLeagueFile, this raises nothing.
  if (section.rfind("board ", 0) != 0) return 0;
  const std::string n = Trimmed(section.substr(6));
  char* end = nullptr;
  const long v = std::strtol(n.c_str(), &end, 10);
  return n.empty() || *end != '\0' || v < 1 || v > 255 ? 0 : static_cast<int>(v);
}

// A "\n" at the end of the text adds no empty last line, but blank lines within it are kept:
// "a\n\nb\n" gives "a", "" and "b". A "\r" stays on its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::string BoardSection(const LeagueBoard& b) {
  return "\n[board " + std::to_string(b.number) + "]\naddress = " + b.address +
         "\nkey = " + HexOf(b.public_key) + "\n" + (b.left ? "left = yes\n" : "");
}

}  // namespace

// Works on a copy and sets `out` only on success. Whatever follows an "@" is cut off first and is
// not checked.
bool ParseFtnAddress(const std::string& text, FtnAddress& out) {
  FtnAddress a;
  const std::string s = text.substr(0, text.find('@'));
  char tail = 0;
  int used = 0;
  // `%n` stores how many characters were read and is not counted in the result, hence 3. For
  // "2:5020/1.3" `used` is 8, which leaves ".3" for the point.
  if (std::sscanf(s.c_str(), "%d:%d/%d%n", &a.zone, &a.net, &a.node, &used) != 3) return false;
  if (static_cast<size_t>(used) != s.size()) {
    // `tail` is there to catch extra characters: ".3" fills one field and passes, ".3x" fills two
    // and is refused.
    if (std::sscanf(s.c_str() + used, ".%d%c", &a.point, &tail) != 1) return false;
  }
  // These limits are also what FlowFilesFor relies on: a zone up to 4095 fits three hex digits,
  // and the other numbers fit four.
  if (a.zone < 1 || a.zone > 4095 || a.net < 0 || a.net > 65535 || a.node < 0 || a.node > 65535 ||
      a.point < 0 || a.point > 65535)
    return false;
  out = a;
  return true;
}

bool LeagueFile::Member(int number) const {
  const LeagueBoard* b = Board(number);
  return b != nullptr && !b->left;
}

// The pointer is into `boards`, so it must not be kept across a change to that vector.
const LeagueBoard* LeagueFile::Board(int number) const {
  const auto it = std::find_if(boards.begin(), boards.end(),
                               [&](const LeagueBoard& b) { return b.number == number; });
  return it == boards.end() ? nullptr : &*it;
}

LeagueFile ParseLeagueFile(const std::string& text) {
  LeagueFile f;
  LeagueBoard* board = nullptr;
  bool in_league = false;
  int n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    ++n;
    // A comment has to be a line of its own; a "#" or ";" further along belongs to the value.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string section = Lower(Trimmed(line.substr(1, line.size() - 2)));
      in_league = section == "league";
      // Cleared at each header so that a setting can only reach the section it stands in. It also
      // means no pointer from before the `push_back` below is used after it, when the vector may
      // have moved.
      board = nullptr;
      if (!in_league) {
        if (section.rfind("board ", 0) != 0) Bad(n, "no section " + section);
        const int number = NumberOr(Trimmed(section.substr(6)), n);
        if (number < 1 || number > 255 || f.Board(number) != nullptr)
          Bad(n, "board numbers are 1 to 255, each once");
        f.boards.push_back({});
        board = &f.boards.back();
        board->number = number;
      }
      continue;
    }
    // The first "=" divides the line, so a value may hold further ones.
    const auto eq = line.find('=');
    if (eq == std::string::npos) Bad(n, "not a setting");
    const std::string key = Lower(Trimmed(line.substr(0, eq)));
    const std::string value = Trimmed(line.substr(eq + 1));
    if (in_league) {
      SetLeague(f, key, value, n);
    } else if (board != nullptr) {
      SetBoard(*board, key, value, n);
    } else {
      Bad(n, "a setting outside a section");
    }
  }
  CheckWhole(f);
  // Zero stands for "not given", and the zone of this board's own address is used: 2 for
  // "2:5020/1". CheckWhole must come first, as it makes sure that this board is found.
  if (f.flow_zone == 0) f.flow_zone = f.Board(f.this_board)->ftn.zone;
  return f;
}

std::string LeagueFileText(const LeagueFile& f) {
  std::string t = "[league]\nname = " + f.name +
                  "\ncoordinator = " + std::to_string(f.coordinator) +
                  "\nboard = " + std::to_string(f.this_board) + "\ninbound = " + f.inbound +
                  "\noutbound = " + f.outbound + "\n";
  // The flow zone is written only along with a flow directory; read back without one, it becomes
  // this board's own zone again.
  if (!f.flow.empty())
    t += "flow = " + f.flow + "\nflow zone = " + std::to_string(f.flow_zone) + "\n";
  t += "quiet days = " + std::to_string(f.quiet_days) + "\n";
  if (!f.bulletin.empty()) t += "bulletin = " + f.bulletin + "\n";
  for (const LeagueBoard& b : f.boards) t += BoardSection(b);
  return t;
}

std::string MembersText(const std::vector<LeagueBoard>& boards) {
  std::string t;
  for (const LeagueBoard& b : boards)
    t += "board " + std::to_string(b.number) + " " + b.address + " " + HexOf(b.public_key) +
         (b.left ? " left" : "") + "\n";
  return t;
}

// One bad line refuses the whole list, a blank line included. An empty text is a list of no
// boards, not a failure.
std::optional<std::vector<LeagueBoard>> ParseMembers(const std::string& text) {
  std::vector<LeagueBoard> boards;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    std::string word, hex, left, rest;
    LeagueBoard b;
    if (!(in >> word >> b.number >> b.address >> hex) || word != "board" || b.number < 1 ||
        b.number > 255 || !ParseFtnAddress(b.address, b.ftn) || !BytesOfHex(hex, b.public_key) ||
        b.public_key.size() != kPublicKeyBytes)
      return std::nullopt;
    // At the end of the line nothing is read, `left` stays empty and the board is a member.
    // Otherwise the one word allowed is "left", with nothing after it.
    if (in >> left && (left != "left" || in >> rest)) return std::nullopt;
    b.left = left == "left";
    for (const LeagueBoard& o : boards)
      if (o.number == b.number) return std::nullopt;
    boards.push_back(b);
  }
  return boards;
}

std::string WithBoards(const std::string& text, const std::vector<LeagueBoard>& boards) {
  std::string kept;
  bool in_board = false;
  for (const std::string& line : Lines(text)) {
    const std::string section = SectionOf(Trimmed(line));
    // Only a header changes the state, so everything under a board's header goes with it, comments
    // included, until a header of another kind.
    if (!section.empty()) in_board = section.rfind("board ", 0) == 0;
    if (!in_board) kept += line + "\n";
  }
  while (kept.size() >= 2 && kept[kept.size() - 2] == '\n') kept.pop_back();
  // BoardSection starts with a blank line, which is why the blank lines at the end were cut above;
  // otherwise they would pile up with each rewrite.
  for (const LeagueBoard& b : boards) kept += BoardSection(b);
  return kept;
}

// `number` must be 1 to 255: SectionBoard gives 0 for a section that is no board's, so 0 would
// match those.
std::string WithBoardLeft(const std::string& text, int number) {
  std::string out;
  bool in_it = false;
  for (const std::string& line : Lines(text)) {
    const std::string trimmed = Trimmed(line);
    const std::string section = SectionOf(trimmed);
    if (!section.empty()) in_it = SectionBoard(section) == number;
    // An earlier "left = no" in the section would be read after ours.
    if (in_it && section.empty() && Lower(Trimmed(trimmed.substr(0, trimmed.find('=')))) == "left")
      continue;
    out += line + "\n";
    if (in_it && !section.empty()) out += "left = yes\n";
  }
  return out;
}

bool InLeague(GameStore& store) {
  // A look for the file opens nothing: the marks the log would name stay
  // those of the file last opened.
  const TrapMarks before = store.trap.marks;
  bool in = false;
  store.WithFile(kLeagueFile, [&] { in = store.files.Exists(kLeagueFile); });
  store.trap.marks.LastFileName = before.LastFileName;
  store.trap.marks.RetryCount = before.RetryCount;
  return in;
}

bool LeftLeague(GameStore& store) {
  // The league file comes first: a board that has one again is in a league, even if the file from
  // its earlier dropping is still there.
  if (InLeague(store)) return false;
  bool left = false;
  store.WithFile(kLeftLeagueFile, [&] { left = store.files.Exists(kLeftLeagueFile); });
  return left;
}

}  // namespace tv
