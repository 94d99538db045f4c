// A full screen file sent through the FOSSIL emulation over a pipe (ten
// status calls and one transmit call per character, as the game makes
// them), against the same bytes in one write(2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/text_file.h"
#include "door/fossil_port.h"
#include "platform/clock.h"
#include "platform/fossil.h"

namespace {

std::vector<std::string> ScreenLines() {
  const std::string path =
      std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/../assets/tvmenu.scn";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::vector<std::string> lines = tv::SplitLines(s.str());
  if (lines.empty()) {
    // A colourful 80 by 24 screen when the asset is not at hand.
    for (int row = 0; row < 24; ++row) {
      std::string line;
      for (int col = 0; col < 80; col += 8)
        line += "\x1b[1;3" + std::to_string(col % 7) + "m" + "\xdb\xdb\xb0\xb1\xb2 ab";
      lines.push_back(line);
    }
  }
  return lines;
}

// A pipe whose far end is read empty by a thread, as a caller's terminal would.
struct DrainedPipe {
  int fds[2];
  std::atomic<bool> stop{false};
  std::thread reader;
  DrainedPipe() {
    if (::pipe(fds) != 0) std::abort();
    reader = std::thread([this] {
      char buf[65536];
      while (::read(fds[0], buf, sizeof buf) > 0) {
      }
    });
  }
  ~DrainedPipe() {
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
  }
};

void BM_ScreenThroughFossil(benchmark::State& state) {
  const std::vector<std::string> lines = ScreenLines();
  size_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size() + 2;
  DrainedPipe out;
  int idle[2];
  if (::pipe(idle) != 0) std::abort();  // the caller types nothing
  tv::SystemClock clock;
  auto fossil = std::make_unique<tv::StdioFossil>(idle[0], out.fds[1], false);
  tv::StdioFossil* f = fossil.get();
  tv::FossilPort port(clock, std::move(fossil), 0);
  const int64_t writes_before = f->writes();
  for (auto _ : state) {
    for (const std::string& l : lines) port.SendFileLine(l);
    f->Flush();  // what the game's next text, pause or key wait does
  }
  const double screens = static_cast<double>(state.iterations());
  state.counters["bytes_per_screen"] = static_cast<double>(bytes);
  state.counters["writes_per_screen"] = static_cast<double>(f->writes() - writes_before) / screens;
  state.counters["bytes_per_write"] =
      static_cast<double>(bytes) * screens / static_cast<double>(f->writes() - writes_before);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  port.Close();
  ::close(idle[0]);
  ::close(idle[1]);
}
BENCHMARK(BM_ScreenThroughFossil);

void BM_ScreenInOneWrite(benchmark::State& state) {
  std::string screen;
  for (const std::string& l : ScreenLines()) screen += l + "\r\n";
  DrainedPipe out;
  for (auto _ : state) {
    size_t done = 0;
    while (done < screen.size()) {
      const ssize_t n = ::write(out.fds[1], screen.data() + done, screen.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  state.counters["bytes_per_screen"] = static_cast<double>(screen.size());
  state.counters["writes_per_screen"] = 1;
  state.SetBytesProcessed(static_cast<int64_t>(screen.size()) * state.iterations());
}
BENCHMARK(BM_ScreenInOneWrite);

}  // namespace
