/*
 * Feeds the setup's questions from the keyboard or from a parsed text. The file form does its work
 * early: the constructor checks row by row into a map, and CheckPorts then compares the rows with
 * one another, so bad input raises an error before a question is answered. Two tables of rules
 * drive those checks, the refusal notes and the printed list of names. Item, Line and Key later
 * look names up in the map, deriving some port answers from other names. The questions about ports
 * above COM4 share a list that Line uses up, so they have to be asked in turn.
 */
#include "door/setup_answers.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "door/caller_line.h"

namespace tv {

namespace {

// Serves as the width of a console item and as the longest value a file may give, measured after
// the outer quotes are off.
constexpr size_t kAnswerLength = 255;
constexpr size_t kPortAnswerLength = 64;
constexpr int kHighestPort = 99;

// One input item: leading blanks skipped; a quoted answer up to its closing
// quote, any other up to the first comma, trailing blanks dropped.
std::string InputItem(const std::string& line) {
  size_t pos = line.find_first_not_of(' ');
  if (pos == std::string::npos) return {};
  if (line[pos] == '"') {
    const size_t close = line.find('"', pos + 1);
    // Without a closing quote the rest of the line is taken, blanks included. With one, what
    // follows it is ignored: "A, B" x gives A, B, and the comma inside does not split.
    return line.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
  }
  // With no comma, npos - pos is still longer than the line, so substr runs to its end. In "  ab ,
  // c" pos is 2 and the comma is at 5, giving "ab " before the trim.
  std::string item = line.substr(pos, line.find(',', pos) - pos);
  return TrimRight(item);
}

// The carriage return is stripped at the end, so rows of a CR LF file read the same as rows ending
// in LF.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Six digits at most keep std::stoi from overflowing; a longer run counts as no number, and so
// does anything with a sign or a blank.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// -1 lies below the ranges tested in this code, so callers check the range without a separate test
// for bad text.
int NumberOf(const std::string& text) { return AllDigits(text) ? std::stoi(text) : -1; }

// The comparison is exact, case included. The lists are in lower case, so a rule that uses them
// must set words to have the value lowered first.
bool OneOf(const std::string& value, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return value == w; });
}

// What a name takes: its words for the manual and the notes, and the check
// of a value given (empty values are always taken: they keep the current).
struct NameRule {
  const char* name;
  // Printed after "it takes" in a refusal and again by AnswerNames, so it must be kept in step
  // with what ok tests.
  const char* accepted;
  // Sees one non-empty value on its own; conditions between two names belong in CheckPorts.
  bool (*ok)(const std::string& value);
  bool words;  // read without regard to case
};

// For values not judged by their form. Whether a path or directory exists is not tested here; a
// question that finds out reports it through Refused.
bool AnyText(const std::string& /*value*/) { return true; }
bool Address(const std::string& v) { return v.size() <= kPortAnswerLength; }
bool Days(const std::string& v) { return OneOf(v, {"1", "2", "3"}); }
bool YesNo(const std::string& v) { return OneOf(v, {"yes", "no"}); }
bool Irq(const std::string& v) { return NumberOf(v) >= 2 && NumberOf(v) <= 15; }
bool Dte(const std::string& v) {
  return OneOf(v,
               {"connect rate", "null modem", "4800", "9600", "19200", "38400", "57600", "115200"});
}
bool Driver(const std::string& v) { return OneOf(v, {"fossil", "internal"}); }
bool TrueFalse(const std::string& v) { return OneOf(v, {"true", "false"}); }
bool Flow(const std::string& v) { return OneOf(v, {"cts", "xonxoff"}); }
bool OneWord(const std::string& v) { return v.find_first_of(" \t") == std::string::npos; }
bool BoardNumber(const std::string& v) { return NumberOf(v) >= 1 && NumberOf(v) <= 255; }

// The setup's questions, in the order it asks them. A new question is one
// row here and its name at the question.
constexpr NameRule kSetupNames[] = {
    {"bbs_name", "any text", AnyText, false},
    {"sysop_first_name", "any text", AnyText, false},
    {"sysop_last_name", "any text", AnyText, false},
    {"ansi_bulletin", "the path of a file in a directory that exists", AnyText, false},
    {"avatar_bulletin", "the path of a file in a directory that exists", AnyText, false},
    {"ascii_bulletin", "the path of a file in a directory that exists", AnyText, false},
    {"doorctrl_dir", "a directory that exists", AnyText, false},
    {"days_between_races", "1, 2 or 3", Days, true},
    // The league's (SETUP LEAGUE at the console), asked when a league is named.
    {"league_name", "the league's name, one word", OneWord, false},
    {"league_board", "this board's number in the league, 1 to 255", BoardNumber, false},
    {"league_coordinator", "the coordinator's board number, 1 to 255 (this board's own founds it)",
     BoardNumber, false},
    {"league_address", "this board's FTN address, such as 2:5020/2", AnyText, false},
    {"league_inbound", "the mailer's secure inbound, a directory that exists", AnyText, false},
    {"league_outbound", "the packets' outbound, a directory that exists", AnyText, false},
    {"league_flow", "the mailer's BSO outbound, a directory that exists, or - for none", AnyText,
     false},
    {"league_coordinator_address", "the coordinator's FTN address (on a member)", AnyText, false},
    {"league_coordinator_key", "the coordinator's public key, 64 hexadecimal digits (on a member)",
     AnyText, false},
    {"web_dir", "a directory that exists, or - for no web pages", AnyText, false},
    {"new_contest", "yes or no", YesNo, true},
};
// ports has no NameRule, since its check yields a list of numbers; CheckPorts and AnswerNames
// share this text instead.
constexpr const char* kPortsAccepted =
    "COM port numbers from 1 to 99, each once, or none (a doorctrl.ini without sections)";

// The port dialog's answers for each COM port in ports, as comN.NAME: the
// words doorctrl.ini itself has.
constexpr NameRule kPortNames[] = {
    {"address", "the port's address (hexadecimal, or a device path), up to 64 characters", Address,
     false},
    {"irq", "2 to 15", Irq, true},
    {"dte", "connect rate, null modem or a locked rate (4800, 9600, 19200, 38400, 57600, 115200)",
     Dte, true},
    {"comdriver", "fossil or internal", Driver, true},
    {"initfossil", "true or false (with comdriver = fossil)", TrueFalse, true},
    {"flowcontrol", "cts or xonxoff (not with dte = null modem)", Flow, true},
};

// The result points into one of the static tables, so it stays valid; nullptr means the name is
// unknown.
const NameRule* FindRule(const NameRule* begin, const NameRule* end, const std::string& name) {
  const NameRule* r =
      std::find_if(begin, end, [&](const NameRule& rule) { return name == rule.name; });
  return r == end ? nullptr : r;
}

// "com12.irq" -> 12 and "irq"; 0 when the name is no port's.
int PortOfName(const std::string& name, std::string& key) {
  const size_t dot = name.find('.');
  // rfind from position 0 tests the prefix alone, without searching further into the name.
  if (name.rfind("com", 0) != 0 || dot == std::string::npos) return 0;
  // For "com.irq" the digits are empty, NumberOf gives -1 and the name is no port's. key is
  // written on success alone; Line relies on it staying empty otherwise.
  const int n = NumberOf(name.substr(3, dot - 3));
  if (n < 1 || n > kHighestPort) return 0;
  key = name.substr(dot + 1);
  return n;
}

// A valid port prefix picks the table: com3.bbs_name is sought among the port names and is
// unknown. A number out of range, as in com100.irq, falls through to the setup names and is not
// found there either.
const NameRule* RuleOf(const std::string& name) {
  std::string key;
  if (PortOfName(name, key) > 0) return FindRule(std::begin(kPortNames), std::end(kPortNames), key);
  return FindRule(std::begin(kSetupNames), std::end(kSetupNames), name);
}

// "1 5, 12" -> {1, 5, 12}; false for anything else.
bool ReadPorts(const std::string& value, std::vector<int>& ports) {
  std::string word;
  // The added blank closes the last word, so the loop needs no extra step after it.
  const std::string text = value + " ";
  for (char c : text) {
    if (c != ' ' && c != ',' && c != '\t') {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    const int n = NumberOf(word);
    // On failure ports may already hold the numbers read so far; CheckPorts raises in that case,
    // so the partial list is not used.
    if (n < 1 || n > kHighestPort || std::count(ports.begin(), ports.end(), n) != 0) return false;
    ports.push_back(n);
    word.clear();
  }
  std::sort(ports.begin(), ports.end());
  // A value of nothing but blanks and commas reaches this point with no number and is refused.
  return !ports.empty();
}

std::string PortName(int n, const char* key) { return "com" + std::to_string(n) + "." + key; }

// A one-key answer from a value: Enter (the default) when there is none.
std::string KeyFor(const std::string& value, const char* yes, const char* yes_key,
                   const char* no_key) {
  if (value.empty()) return "\r";
  // A file's value has passed its rule by now, so if it is not yes it is the other accepted word.
  return value == yes ? yes_key : no_key;
}

}  // namespace

void ConsoleAnswers::Say(CallerLine& line, const std::string& text, int fg) {
  SayLocally(line, text, fg);
}

std::string ConsoleAnswers::Item(CallerLine& line, const std::string& /*name*/) {
  return InputItem(line.GetLocalLine(kAnswerLength));
}

std::string ConsoleAnswers::Line(CallerLine& line, const std::string& /*name*/, size_t width) {
  return line.GetLocalLine(width);
}

std::string ConsoleAnswers::Key(CallerLine& line, const std::string& /*name*/) {
  return GetLocalKey(line);
}

FileAnswers::FileAnswers(GameStore& store, std::string file, const std::string& text,
                         std::function<void(const std::string&)> tell)
    : store_(store), file_(std::move(file)), tell_(std::move(tell)) {
  // Counts blank and comment rows too, so that a note gives the line number an editor shows.
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    // A last row without a line feed ends at the text's size; start then steps past it and the
    // loop stops.
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string row = Trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++number;
    if (row.empty() || row[0] == '#') continue;
    // The first = splits the row, so a value may hold further ones.
    const size_t eq = row.find('=');
    if (eq == std::string::npos) Refuse(number, "\"" + row + "\" is no name = value line", 5);
    const std::string name = Lower(Trimmed(row.substr(0, eq)));
    std::string value = Trimmed(row.substr(eq + 1));
    // Blanks were trimmed before this, so quotes are the way to keep them at a value's ends. The
    // size test stops a lone quote from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    const NameRule* rule = RuleOf(name);
    if (name != "ports" && rule == nullptr)
      Refuse(number, "the name " + name + " is unknown; the names are:\n" + AnswerNames(), 5);
    // Tested before the value is stored, or the second answer would silently replace the first.
    if (Has(name))
      Refuse(number,
             name + " is given twice (first on line " + std::to_string(values_[name].line) + ")",
             5);
    if (value.size() > kAnswerLength) Refuse(number, name + " is longer than 255 characters", 5);
    // Must come before both the check and the storing: the rules and the later comparisons in Key
    // and CheckPorts are exact.
    if (rule != nullptr && rule->words) value = Lower(value);
    if (rule != nullptr && !value.empty() && !rule->ok(value))
      Refuse(number, name + " = " + value + " is not taken; it takes " + rule->accepted, 5);
    values_[name] = AnswerLine{value, number};
  }
  // Waits for the last row because ports may stand below the comN names that depend on it.
  CheckPorts();
}

// The ports of a new doorctrl.ini, and the answers of each: every comN
// name must be a port in ports, and none may be one the dialog does not ask.
void FileAnswers::CheckPorts() {
  // An empty value and none both leave ports_ empty. They differ in Key: for doorctrl, none
  // answers Y and an empty value N.
  const std::string ports = Lower(Value("ports"));
  if (!ports.empty() && ports != "none" && !ReadPorts(ports, ports_))
    Refuse(values_["ports"].line, "ports = " + ports + " is not taken; it takes " + kPortsAccepted,
           5);
  // ReadPorts has sorted the list, so "12 3 7" gives ports_ 3, 7, 12 and higher_ports_ 7, 12.
  for (int n : ports_)
    if (n > 4) higher_ports_.push_back(n);
  for (const auto& [name, answer] : values_) {
    std::string key;
    const int n = PortOfName(name, key);
    if (n == 0) continue;
    // Applies to an empty answer as well: naming a port that is not listed is refused whatever its
    // value.
    if (std::count(ports_.begin(), ports_.end(), n) == 0)
      Refuse(answer.line, name + ": COM" + std::to_string(n) + " is not in ports", 5);
    // Conflicts with an explicit internal; when comdriver is left out or empty the row passes.
    if (key == "initfossil" && !answer.value.empty() &&
        Value(PortName(n, "comdriver")) == "internal")
      Refuse(answer.line, name + " is asked only with " + PortName(n, "comdriver") + " = fossil",
             5);
    if (key == "flowcontrol" && !answer.value.empty() && Value(PortName(n, "dte")) == "null modem")
      Refuse(answer.line,
             name + " is not asked with " + PortName(n, "dte") +
                 " = null modem (such a line has software flow control)",
             5);
  }
}

// A missing name and an empty value look alike to the callers. find is used because operator[]
// would add entries, even while CheckPorts walks the map.
std::string FileAnswers::Value(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second.value;
}

std::string FileAnswers::Item(CallerLine& /*line*/, const std::string& name) { return Value(name); }

std::string FileAnswers::Line(CallerLine& /*line*/, const std::string& name, size_t width) {
  // Hands out the next port above COM4 and removes it, which is what ends the another_port
  // questions. With 7 and 12 waiting, the sequence is Y, 7, Y, 12, N.
  if (name == "port_number") {
    if (higher_ports_.empty()) return {};
    const int n = higher_ports_.front();
    higher_ports_.erase(higher_ports_.begin());
    return std::to_string(n);
  }
  std::string key;
  const int n = PortOfName(name, key);
  // The dialog's rate has no name of its own in the file; it comes from dte. 19200 is passed on,
  // while "null modem" or "connect rate" becomes empty.
  std::string value = key == "rate" ? Value(PortName(n, "dte")) : Value(name);
  if (key == "rate" && !AllDigits(value)) value.clear();
  return value.substr(0, width);
}

std::string FileAnswers::Key(CallerLine& /*line*/, const std::string& name) {
  // Neither this nor another_port is a name the file can give; both answers follow from ports.
  if (name == "doorctrl") return Value("ports").empty() ? "N" : "Y";
  if (name == "another_port") return higher_ports_.empty() ? "N" : "Y";
  if (name == "new_contest") return KeyFor(Value(name), "yes", "Y", "N");
  std::string key;
  const int n = PortOfName(name, key);
  if (n == 0) return "\r";  // a key to go on: Enter
  // One dte value settles two questions: 38400 answers Y to locked_rate and N to null_modem, "null
  // modem" the reverse, and "connect rate" N to both.
  const std::string dte = Value(PortName(n, "dte"));
  if (key == "used") return std::count(ports_.begin(), ports_.end(), n) != 0 ? "Y" : "N";
  if (key == "locked_rate") return dte.empty() ? "\r" : (AllDigits(dte) ? "Y" : "N");
  if (key == "null_modem") return dte == "null modem" ? "Y" : "N";
  if (key == "fossil") return KeyFor(Value(PortName(n, "comdriver")), "fossil", "Y", "N");
  if (key == "initfossil") return KeyFor(Value(name), "true", "Y", "N");
  // The question is called flow but the file's name is flowcontrol; cts becomes H and xonxoff S.
  if (key == "flow") return KeyFor(Value(PortName(n, "flowcontrol")), "cts", "H", "S");
  return "\r";
}

void FileAnswers::Refused(const std::string& name, const std::string& value, int number) {
  const auto it = values_.find(name);
  const NameRule* rule = RuleOf(name);
  Refuse(it == values_.end() ? 0 : it->second.line,
         name + " = " + value + ": " + ErrorText(number) + "; it takes " +
             (rule != nullptr ? rule->accepted : "another value"),
         number);
}

// Does not return, and the parsing depends on that: the code after each call takes the refused
// case as gone.
void FileAnswers::Refuse(int line, const std::string& what, int number) {
  const std::string where = line > 0 ? file_ + " line " + std::to_string(line) : file_;
  const std::string note = "Answers refused: " + where + ": " + what;
  tell_("Trotvane: " + note + "\n");
  std::string logged;
  // The list of names makes some notes several lines long; the log gets CR LF where the message to
  // tell_ keeps LF.
  for (char c : note) logged += c == '\n' ? std::string("\r\n") : std::string(1, c);
  LogNotice(store_, logged);
  Raise(number);
}

// Built from the same tables the checks use, so a row added there appears here as well.
std::string AnswerNames() {
  std::string text;
  for (const NameRule& r : kSetupNames)
    text += std::string("  ") + r.name + ": " + r.accepted + "\n";
  text += std::string("  ports: ") + kPortsAccepted + "\n";
  for (const NameRule& r : kPortNames)
    text += std::string("  comN.") + r.name + ": " + r.accepted + "\n";
  return text;
}

}  // namespace tv
