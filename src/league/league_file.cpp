#include "league/league_file.h"

#include <algorithm>
#include <cstdlib>

#include "base/errors.h"
#include "base/text.h"
#include "data/game_store.h"
#include "platform/signing.h"

namespace tv {

namespace {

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

int NumberOr(const std::string& v, int line) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || n < 0 || n > 1'000'000) Bad(line, "not a number: " + v);
  return static_cast<int>(n);
}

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
    if (!BytesOfHex(v, b.public_key) || b.public_key.size() != kPublicKeyBytes)
      Bad(line, "a key is 64 hexadecimal digits");
  } else {
    Bad(line, "no board setting " + key);
  }
}

void CheckWhole(const LeagueFile& f) {
  if (f.name.empty()) Bad(0, "no league name");
  if (f.Board(f.coordinator) == nullptr) Bad(0, "the coordinator is not among the boards");
  if (f.Board(f.this_board) == nullptr) Bad(0, "this board is not among the boards");
  if (f.inbound.empty() || f.outbound.empty()) Bad(0, "no inbound or outbound");
  for (const LeagueBoard& b : f.boards)
    if (b.address.empty() || b.public_key.empty())
      Bad(0, "board " + std::to_string(b.number) + " lacks its address or key");
}

}  // namespace

bool ParseFtnAddress(const std::string& text, FtnAddress& out) {
  FtnAddress a;
  const std::string s = text.substr(0, text.find('@'));
  char tail = 0;
  int used = 0;
  if (std::sscanf(s.c_str(), "%d:%d/%d%n", &a.zone, &a.net, &a.node, &used) != 3) return false;
  if (static_cast<size_t>(used) != s.size()) {
    if (std::sscanf(s.c_str() + used, ".%d%c", &a.point, &tail) != 1) return false;
  }
  if (a.zone < 1 || a.zone > 4095 || a.net < 0 || a.net > 65535 || a.node < 0 || a.node > 65535 ||
      a.point < 0 || a.point > 65535)
    return false;
  out = a;
  return true;
}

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
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string section = Lower(Trimmed(line.substr(1, line.size() - 2)));
      in_league = section == "league";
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
  if (f.flow_zone == 0) f.flow_zone = f.Board(f.this_board)->ftn.zone;
  return f;
}

std::string LeagueFileText(const LeagueFile& f) {
  std::string t = "[league]\nname = " + f.name +
                  "\ncoordinator = " + std::to_string(f.coordinator) +
                  "\nboard = " + std::to_string(f.this_board) + "\ninbound = " + f.inbound +
                  "\noutbound = " + f.outbound + "\n";
  if (!f.flow.empty())
    t += "flow = " + f.flow + "\nflow zone = " + std::to_string(f.flow_zone) + "\n";
  t += "quiet days = " + std::to_string(f.quiet_days) + "\n";
  if (!f.bulletin.empty()) t += "bulletin = " + f.bulletin + "\n";
  for (const LeagueBoard& b : f.boards)
    t += "\n[board " + std::to_string(b.number) + "]\naddress = " + b.address +
         "\nkey = " + HexOf(b.public_key) + "\n";
  return t;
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

}  // namespace tv
