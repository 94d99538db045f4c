// What a sysop's command hands back to the command line: its lines for
// standard output, a line for standard error when the request was refused,
// and the exit status.
#pragma once

#include <string>

namespace tv {

// Exit statuses of the sysop's commands beyond those every run has (1 and
// 2: a failure, logged or not; docs/errors.md lists them all).
inline constexpr int kExitFindings = 5;  // CHECK: the files need care (the lines say what)
inline constexpr int kExitRefused = 6;   // a request that names nothing to do it on

struct ToolResult {
  std::string out;    // plain lines, each ending in LF
  std::string error;  // one line (with its LF) for standard error, or empty
  int status = 0;

  void Line(const std::string& text) { out += text + "\n"; }
  void Refuse(const std::string& why) {
    error = "Trotvane: " + why + "\n";
    status = kExitRefused;
  }
};

// A name as the sysop's terminal shows it (UTF-8) from the file's bytes
// (code page 437), and back: false when the text holds a character that
// code page 437 has not.
std::string ShownName(std::string_view field);
bool FileName(std::string_view shown, std::string& cp437);

// A text as a JSON string, quotes included (UTF-8 in, escapes for the rest).
std::string JsonUtf8(std::string_view utf8);

}  // namespace tv
