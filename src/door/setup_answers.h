// Where the sysop setup's answers come from: the sysop at the local
// console, or a script's answers file that names each value. Both go
// through the same questions, so the same answers write the same files.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tv {

class CallerLine;
struct GameStore;

class SetupAnswers {
 public:
  virtual ~SetupAnswers() = default;
  // A question's text or prompt: shown by the console form only.
  virtual void Say(CallerLine& line, const std::string& text, int fg) = 0;
  // A setup answer: its first item (up to a comma, or in double quotes).
  // Empty keeps the current value.
  virtual std::string Item(CallerLine& line, const std::string& name) = 0;
  // A port dialog answer line of up to `width` characters; empty keeps the
  // default.
  virtual std::string Line(CallerLine& line, const std::string& name, size_t width) = 0;
  // A one-key answer, upper-cased; "\r" is Enter (the default).
  virtual std::string Key(CallerLine& line, const std::string& name) = 0;
  // The answer `value` to `name` was refused (error `number`): the console
  // form returns and the question is asked again; an answers file ends the
  // setup with that error, after a note naming the value and what it takes.
  virtual void Refused(const std::string& name, const std::string& value, int number) = 0;
};

// The sysop at the local keyboard.
class ConsoleAnswers final : public SetupAnswers {
 public:
  void Say(CallerLine& line, const std::string& text, int fg) override;
  std::string Item(CallerLine& line, const std::string& name) override;
  std::string Line(CallerLine& line, const std::string& name, size_t width) override;
  std::string Key(CallerLine& line, const std::string& name) override;
  void Refused(const std::string&, const std::string&, int) override {}
};

// One `name = value` line of an answers file.
struct AnswerLine {
  std::string value;
  int line = 0;
};

// An answers file (`trotvane SETUP --answers=FILE`): one `name = value`
// a line, `#` starting a comment line. A name left out, or given empty,
// keeps the current value, as Enter does at the console. Every name and
// value is checked when the file is read; the questions then take their
// answers from it without asking.
class FileAnswers final : public SetupAnswers {
 public:
  // Reads `text`; a line the setup does not take raises error 5 after a
  // note naming the file, the line and what it takes.
  FileAnswers(GameStore& store, std::string file, const std::string& text,
              std::function<void(const std::string&)> tell);

  void Say(CallerLine&, const std::string&, int) override {}
  std::string Item(CallerLine& line, const std::string& name) override;
  std::string Line(CallerLine& line, const std::string& name, size_t width) override;
  std::string Key(CallerLine& line, const std::string& name) override;
  void Refused(const std::string& name, const std::string& value, int number) override;

 private:
  [[noreturn]] void Refuse(int line, const std::string& what, int number);
  void CheckPorts();
  std::string Value(const std::string& name) const;
  bool Has(const std::string& name) const { return values_.count(name) != 0; }

  GameStore& store_;
  std::string file_;
  std::function<void(const std::string&)> tell_;
  std::map<std::string, AnswerLine> values_;
  std::vector<int> ports_;         // the COM ports of a new doorctrl.ini
  std::vector<int> higher_ports_;  // those past COM4, still to be asked for
};

// The names an answers file takes and what each accepts, one per line (for
// the manual and the notes).
std::string AnswerNames();

}  // namespace tv
