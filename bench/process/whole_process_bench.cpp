// The player file's work as whole processes: the real trotvane program
// against floor programs (bench/floor/) that do only the reads, writes and
// syncs nobody can avoid, run in turn, pair by pair, on the same game
// directory, at 1,000 and 100,000 players. Prints the medians and the
// ratios of each row:
//
//   sign-in   from the start of the process to its first byte on the
//             caller's line (the logo), for a known caller found last;
//             floor: read the file, find the name, write its record, sync
//             (the game makes the standings from the same read after the
//             logo, while the caller reads it: not in this figure)
//   bet       from the key that confirms a stake to the first byte of the
//             purse redrawn, in a visit; floor: a 128-byte record written
//             and synced for a key, a byte back
//   race day  trotvane RACEDAY from start to exit, also above a race day
//             of no players; floor: read the file, write a temporary file
//             in large writes, fsync, rename, fsync the directory
//   month end the same with the month closing
//   memory    the peak resident size of the race day against twice the
//             player file and 8 MB
//   frames    writes per animation frame on the caller's line, under
//             strace when it is installed
//
//   whole_process_bench [--runs N] [--players 1000,100000]
//                       [--rows signin,bet,raceday,monthend,frames] [--game PROGRAM]
//
// --game times another build of trotvane (an older one, say) against the
// same floors.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/game_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Die(const std::string& why) {
  std::fprintf(stderr, "whole_process_bench: %s\n", why.c_str());
  std::exit(1);
}

void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) Die("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// MMDD of today plus `days`, local time.
int MonthDay(int days) {
  time_t t = time(nullptr) + static_cast<time_t>(days) * 86400;
  struct tm tm {};
  localtime_r(&t, &tm);
  return (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

std::string PlayerName(int i) { return "Player " + std::to_string(i); }

// `n` players, every one active with a bet on each race (a race day pays
// them all, a month end keeps them all); the caller is the last.
std::string PlayerFile(int n) {
  std::string data;
  data.reserve(static_cast<size_t>(n) * tv::PlayerRecordSize);
  for (int i = 1; i <= n; ++i) {
    tv::PlayerRecord p;
    p.Name = tv::NameField(PlayerName(i));
    p.Purse = 1000 + i % 977;
    p.ActiveFlag = 1;
    for (int r = 1; r <= 3; ++r) {
      p.BetAmount[r] = static_cast<int16_t>(2 + i % 50);
      p.BetHorse[r] = static_cast<int16_t>(5 * (r - 1) + 1 + i % 5);
    }
    tv::AppendEncodedPlayer(data, p);
  }
  return data;
}

std::string SetupFile(int mmdd, int month_end_flag) {
  std::string s = "\"Sam Smith\",\"$ 5000\"," + std::to_string(mmdd) + "," +
                  std::to_string(month_end_flag) + ",1\r\n";
  for (int i = 1; i <= 15; ++i)
    s += std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(3 + (i - 1) % 5) +
         "\r\n";
  return s;
}

std::string DoorSys(const std::string& name) {
  std::string door = "COM1:\r\n38400\r\n";
  for (int i = 3; i <= 9; ++i) door += "Y\r\n";
  door += name + "\r\n";
  for (int i = 11; i <= 18; ++i) door += "1\r\n";
  return door + "60\r\nGR\r\n";
}

// A game directory of the supplied files and `players` players.
class GameDir {
 public:
  explicit GameDir(int players) : players_(players), file_(PlayerFile(players)) {
    char tmpl[] = "/tmp/tv_process_bench_XXXXXX";
    if (!mkdtemp(tmpl)) Die("mkdtemp");
    dir_ = tmpl;
    for (const char* name :
         {"tvhorses.dta", "tvjocks.dta", "raceseed.dta", "tvroutes.dta", "tvlogo.scn", "tvlogo.avt",
          "tvmenu.scn", "tvmenu.avt", "tvtrack.scn", "tvtrack.avt", "tvplayer.doc"})
      fs::copy_file(fs::path(TROTVANE_SOURCE_DIR) / "assets" / name, dir_ / name);
    WriteFile(dir_ / "tvconfig.dta",
              "Bench BBS\r\nSam\r\nSmith\r\ntop.ans\r\ntop.avt\r\ntop.asc\r\n\r\n\r\n1\r\n");
    WriteFile(dir_ / "doorctrl.ini",
              "com=1\r\naddress=3f8\r\nirq=4\r\ndte=connect rate\r\ncomdriver=fossil\r\n"
              "initfossil=true\r\nflowcontrol=cts\r\n");
    WriteFile(dir_ / "door.sys", DoorSys(Upper(PlayerName(players > 0 ? players : 1))));
    Reset(false, 0);
  }
  ~GameDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The players as made, and a race day due today or in three days.
  void Reset(bool due, int month_end_flag) const {
    WriteFile(dir_ / "tvplayer.dta", file_);
    WriteFile(dir_ / "tvsetup.dta", SetupFile(MonthDay(due ? 0 : 3), month_end_flag));
    for (const char* gone : {"tvplayer.rdo", "tvrace.jnl", "tverror.log"}) fs::remove(dir_ / gone);
    SyncDir();  // every run starts with nothing of the last one left to write
  }
  void SyncDir() const {
    const int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      syncfs(fd);
      close(fd);
    }
  }
  const fs::path& path() const { return dir_; }
  int players() const { return players_; }
  size_t file_size() const { return file_.size(); }
  std::string Log() const {
    return fs::exists(dir_ / "tverror.log") ? ReadFile(dir_ / "tverror.log") : "";
  }

 private:
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  int players_;
  std::string file_;
  fs::path dir_;
};

// A process in the game directory with its standard input and output on
// pipes, as a BBS starts a door.
class Process {
 public:
  Process(const fs::path& cwd, const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) Die("pipe");
    start_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) Die("fork");
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      for (int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Process() {
    if (pid_ > 0) Kill();
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
  }
  Clock::time_point start() const { return start_; }
  void Send(const std::string& keys) {
    if (write(to_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) Die("send");
  }
  // Reads what arrives within `ms`; false at the end of the output.
  bool Read(int ms) {
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[65536];
    const ssize_t n = read(from_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, static_cast<size_t>(n));
    return true;
  }
  // The moment the output first holds `text` after `from` bytes; the
  // time_point zero when it never came.
  Clock::time_point WaitFor(const std::string& text, size_t from = 0, int timeout_ms = 30000) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen_.find(text, from) == std::string::npos) {
      if (Clock::now() > until || !Read(50)) return {};
    }
    return Clock::now();
  }
  Clock::time_point WaitForAnything(int timeout_ms = 30000) {
    const size_t had = seen_.size();
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen_.size() == had) {
      if (Clock::now() > until || !Read(50)) return {};
    }
    return Clock::now();
  }
  size_t seen() const { return seen_.size(); }
  // Waits for the exit: the wall time from the start, the peak memory.
  double Wait(long* max_rss_kb = nullptr) {
    int status = 0;
    struct rusage ru {};
    if (wait4(pid_, &status, 0, &ru) != pid_) Die("wait4");
    const double ms = Ms(Clock::now() - start_);
    pid_ = -1;
    if (max_rss_kb) *max_rss_kb = ru.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("a run did not exit with 0");
    return ms;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  Clock::time_point start_;
  std::string seen_;
};

std::string kGame = TROTVANE_BINARY;  // --game: another build to compare
const std::string kFloorDir = TROTVANE_FLOOR_DIR;

struct Row {
  std::string name;
  std::vector<double> game, floor, ratio;
  std::string note;
};

void Print(const Row& r) {
  if (r.floor.empty()) {  // a figure of the game alone
    std::printf("%-28s %s\n", r.name.c_str(), r.note.c_str());
    std::fflush(stdout);
    return;
  }
  std::printf("%-28s game %9.3f ms   floor %9.3f ms   ratio %6.2f  %s\n", r.name.c_str(),
              Median(r.game), Median(r.floor), Median(r.ratio), r.note.c_str());
  std::fflush(stdout);
}

// ---- Sign-in.

double SignInGame(const GameDir& dir) {
  Process p(dir.path(), {kGame, "door.sys"});
  const Clock::time_point first = p.WaitForAnything();
  if (first == Clock::time_point{}) Die("no output from the game at sign-in\n" + dir.Log());
  const double ms = Ms(first - p.start());
  p.Kill();
  return ms;
}

double SignInFloor(const GameDir& dir) {
  Process p(dir.path(), {kFloorDir + "/signin_floor", "tvplayer.dta", PlayerName(dir.players())});
  const Clock::time_point first = p.WaitForAnything();
  if (first == Clock::time_point{}) Die("no output from the sign-in floor");
  const double ms = Ms(first - p.start());
  p.Wait();
  return ms;
}

Row SignIn(const GameDir& dir, int runs) {
  Row row{"sign-in, " + std::to_string(dir.players()) + " players", {}, {}, {}, ""};
  SignInGame(dir);  // warm-up: the program and the files in the page cache
  SignInFloor(dir);
  for (int i = 0; i < runs; ++i) {
    dir.Reset(false, 0);
    const double g = SignInGame(dir);
    dir.Reset(false, 0);
    const double f = SignInFloor(dir);
    row.game.push_back(g);
    row.floor.push_back(f);
    row.ratio.push_back(g / f);
  }
  return row;
}

// ---- Bets: three in a visit, each timed from the confirming key.

void ToMainMenu(Process& p) {
  if (p.WaitFor("Press a key...") == Clock::time_point{}) Die("no logo");
  const size_t mark = p.seen();
  p.Send(" ");
  // After a race day a caller with bets is asked first whether to watch.
  for (int i = 0; i < 600; ++i) {
    if (p.WaitFor("View the races now?", mark, 50) != Clock::time_point{}) {
      p.Send("n");
      break;
    }
    if (p.WaitFor("Main Menu", mark, 50) != Clock::time_point{}) return;
  }
  if (p.WaitFor("Main Menu", mark) == Clock::time_point{}) Die("no main menu");
}

void Expect(Process& p, const std::string& text, size_t from) {
  if (p.WaitFor(text, from) == Clock::time_point{}) Die("the game never showed \"" + text + "\"");
}

std::vector<double> BetsInAVisit(const GameDir& dir) {
  std::vector<double> out;
  dir.Reset(false, 0);
  // Bets need races without one: a caller of no bets.
  {
    std::string file = ReadFile(dir.path() / "tvplayer.dta");
    tv::PlayerRecord me =
        tv::DecodePlayer(std::string_view(file).substr(file.size() - tv::PlayerRecordSize));
    for (int r = 1; r <= 3; ++r) me.BetAmount[r] = me.BetHorse[r] = 0;
    file.replace(file.size() - tv::PlayerRecordSize, tv::PlayerRecordSize, tv::EncodePlayer(me));
    WriteFile(dir.path() / "tvplayer.dta", file);
    dir.SyncDir();
  }
  Process p(dir.path(), {kGame, "door.sys"});
  ToMainMenu(p);
  size_t mark = p.seen();
  p.Send("B");
  Expect(p, "Betting Window", mark);
  for (int race = 1; race <= 3; ++race) {
    mark = p.seen();
    p.Send(std::to_string(race));
    Expect(p, "of horse", mark);
    mark = p.seen();
    p.Send("3");
    Expect(p, "Correct? (", mark);
    mark = p.seen();
    p.Send("Y");
    Expect(p, "Place your bet", mark);
    mark = p.seen();
    p.Send("12\r");
    Expect(p, ", correct? (", mark);
    // Quiet before the key, so the first byte after it is the purse.
    while (p.seen() != mark) {
      mark = p.seen();
      p.Read(20);
    }
    const Clock::time_point key = Clock::now();
    p.Send("Y");
    const Clock::time_point answer = p.WaitForAnything();
    if (answer == Clock::time_point{}) Die("no answer to a bet");
    out.push_back(Ms(answer - key));
    Expect(p, "Race [", mark);  // the window again
  }
  p.Kill();
  return out;
}

std::vector<double> BetsOfTheFloor(const GameDir& dir) {
  std::vector<double> out;
  Process p(dir.path(), {kFloorDir + "/bet_floor", "tvplayer.dta", std::to_string(dir.players())});
  for (int i = 0; i < 3; ++i) {
    const Clock::time_point key = Clock::now();
    p.Send("Y");
    const Clock::time_point answer = p.WaitForAnything();
    if (answer == Clock::time_point{}) Die("no answer from the bet floor");
    out.push_back(Ms(answer - key));
    usleep(20000);
  }
  return out;
}

Row Bets(const GameDir& dir, int runs) {
  Row row{"bet, " + std::to_string(dir.players()) + " players", {}, {}, {}, ""};
  const int visits = (runs + 2) / 3;
  for (int v = 0; v < visits; ++v) {
    const std::vector<double> g = BetsInAVisit(dir);
    dir.Reset(false, 0);
    const std::vector<double> f = BetsOfTheFloor(dir);
    for (size_t i = 0; i < g.size(); ++i) {
      row.game.push_back(g[i]);
      row.floor.push_back(f[i]);
      row.ratio.push_back(g[i] / f[i]);
    }
  }
  return row;
}

// ---- Race days.

double RaceDayGame(const GameDir& dir, int flag, long* rss_kb) {
  dir.Reset(true, flag);
  Process p(dir.path(), {kGame, "RACEDAY"});
  while (p.Read(1000)) {
  }
  const double ms = p.Wait(rss_kb);
  const std::string setup = ReadFile(dir.path() / "tvsetup.dta");
  if (setup.find("," + std::to_string(MonthDay(0)) + ",") != std::string::npos ||
      !dir.Log().empty())
    Die("the race day did not run\n" + dir.Log());
  return ms;
}

double RaceDayFloor(const GameDir& dir) {
  dir.Reset(true, 0);
  Process p(dir.path(), {kFloorDir + "/rewrite_floor", "tvplayer.dta"});
  return p.Wait();
}

std::vector<Row> RaceDays(const GameDir& dir, const GameDir& empty, int flag, int runs) {
  const std::string what = flag ? "month end, " : "race day, ";
  Row raw{what + std::to_string(dir.players()) + " players", {}, {}, {}, ""};
  Row above{what + std::to_string(dir.players()) + ", above 0", {}, {}, {}, ""};
  Row memory{what + "peak memory", {}, {}, {}, ""};
  long rss = 0;
  RaceDayGame(dir, flag, &rss);  // warm-up
  RaceDayFloor(dir);
  std::vector<double> none;
  for (int i = 0; i < runs; ++i) {
    none.push_back(RaceDayGame(empty, flag, nullptr));
    const double g = RaceDayGame(dir, flag, &rss);
    const double f = RaceDayFloor(dir);
    raw.game.push_back(g);
    raw.floor.push_back(f);
    raw.ratio.push_back(g / f);
    memory.game.push_back(static_cast<double>(rss) / 1024.0);
  }
  const double zero = Median(none);
  for (size_t i = 0; i < raw.game.size(); ++i) {
    above.game.push_back(raw.game[i] - zero);
    above.floor.push_back(raw.floor[i]);
    above.ratio.push_back((raw.game[i] - zero) / raw.floor[i]);
  }
  char note[160];
  std::snprintf(note, sizeof note, "(a race day of no players: %.3f ms)", zero);
  above.note = note;
  const double bound = 2.0 * static_cast<double>(dir.file_size()) / (1024.0 * 1024.0) + 8.0;
  std::snprintf(note, sizeof note, "peak %.1f MB, bound 2 x %.1f MB + 8 MB = %.1f MB",
                Median(memory.game), static_cast<double>(dir.file_size()) / (1024.0 * 1024.0),
                bound);
  memory.note = note;
  return {raw, above, memory};
}

// ---- Frames: the writes of one animation on the caller's line.

void Frames(const GameDir& dir) {
  if (system("command -v strace >/dev/null 2>&1") != 0) {
    std::printf("%-28s skipped: strace is not installed\n", "writes per frame");
    return;
  }
  // A race day first, so that there are races to watch.
  RaceDayGame(dir, 0, nullptr);
  const fs::path trace = dir.path() / "strace.out";
  Process p(dir.path(),
            {"/usr/bin/strace", "-f", "-s", "65536", "-e", "trace=write,nanosleep,clock_nanosleep",
             "-e", "signal=none", "-o", trace.string(), kGame, "door.sys"});
  ToMainMenu(p);
  size_t mark = p.seen();
  p.Send("R");
  Expect(p, "Race Results", mark);
  mark = p.seen();
  p.Send("1");
  Expect(p, "Press a key...", mark);
  p.Kill();
  // Writes to the caller's line (descriptor 1) from the "[Esc] to abort"
  // label up to the label that closes the race, counted between the frame
  // waits: each frame is what goes out between one wait and the next.
  std::ifstream in(trace);
  std::vector<int> frames;
  bool running = false;
  for (std::string line; std::getline(in, line);) {
    const bool write = line.find("write(1, ") != std::string::npos;
    if (write && line.find("[Esc] to abort") != std::string::npos) {
      running = true;
      frames.push_back(0);
      continue;
    }
    if (!running) continue;
    if (write && line.find("\\315\\315\\315") != std::string::npos) break;
    if (write) {
      ++frames.back();
    } else if (line.find("nanosleep(") != std::string::npos && frames.back() > 0) {
      frames.push_back(0);
    }
  }
  if (!frames.empty() && frames.back() == 0) frames.pop_back();
  int most = 0, total = 0;
  for (const int w : frames) {
    most = std::max(most, w);
    total += w;
  }
  std::printf("%-28s %zu frames, %d writes, at most %d in a frame\n", "writes per frame",
              frames.size(), total, most);
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  std::vector<int> sizes = {1000, 100000};
  std::set<std::string> rows = {"signin", "bet", "raceday", "monthend", "frames"};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--players" && i + 1 < argc) {
      sizes.clear();
      for (const std::string& s : Split(argv[++i])) sizes.push_back(std::stoi(s));
    } else if (a == "--game" && i + 1 < argc) {
      kGame = argv[++i];
    } else if (a == "--rows" && i + 1 < argc) {
      const std::vector<std::string> v = Split(argv[++i]);
      rows = std::set<std::string>(v.begin(), v.end());
    } else {
      std::fprintf(stderr,
                   "usage: whole_process_bench [--runs N] [--players 1000,100000] "
                   "[--rows signin,bet,raceday,monthend,frames] [--game PROGRAM]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf(
      "medians of %d runs, game and floor in turn; ratio = median of game/floor pair by pair\n",
      runs);
  GameDir empty(0);
  for (const int n : sizes) {
    GameDir dir(n);
    if (rows.count("signin")) Print(SignIn(dir, runs));
    if (rows.count("bet")) Print(Bets(dir, runs));
    if (rows.count("raceday"))
      for (const Row& r : RaceDays(dir, empty, 0, runs)) Print(r);
    if (rows.count("monthend"))
      for (const Row& r : RaceDays(dir, empty, 2, runs)) Print(r);
    if (rows.count("frames") && n == sizes.front()) Frames(dir);
  }
  return 0;
}
