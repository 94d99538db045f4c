// The player file's work as whole processes: the real trotvane program
// against floor programs (bench/floor/) that do only the reads, writes and
// syncs nobody can avoid, run in turn, pair by pair, on the same game
// directory, at 1,000, 100,000 and 500,000 players. Prints the medians and
// the ratios of each row; every figure is what a caller waits for:
//
//   sign-in   a known caller, found last: from the start of the process to
//             the logo, and from the key that leaves the logo to the main
//             menu drawn (the logo's four-second pause left out); floor:
//             read the file, find the name, write its record, sync
//   nodes     the longest exclusive hold of the lock in one sign-in (timed
//             inside the game by bench/process/lock_timer.cpp, preloaded),
//             and sixteen nodes signing in at the same instant:
//             the last one's wait against one alone plus sixteen holds
//   bet       from the key that confirms a stake to the first byte of the
//             purse redrawn, in a visit; floor: a 128-byte record written
//             and synced for a key, a byte back
//   race day  trotvane RACEDAY from start to exit, also above a race day
//             of no players; floor: read the file, write a temporary file
//             in large writes, fsync, rename, fsync the directory. And the
//             caller's visit that runs it, to the question whether to
//             watch the races, whole (floor: the sign-in's and the
//             rewrite's) and above a visit at one player (floor: the
//             rewrite)
//   month end the same with the month closing; its floor also writes a
//             file of the listing's size (tvfinal.txt) in the same way
//             before the player file
//   memory    the peak resident size of a sign-in, a race-day and a
//             month-end visit and the nightly event, each started from a
//             small launcher (bench/process/peak_launcher.cpp): a child of
//             this large process would report this one's peak as its own
//   frames    writes per animation frame on the caller's line (strace)
//
//   whole_process_bench [--runs N] [--players 1000,100000,500000]
//                       [--rows signin,nodes,bet,raceday,monthend,memory,frames]
//                       [--game PROGRAM]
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
#include <memory>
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
    // Sixteen nodes' drop files: the last sixteen players.
    for (int i = 0; i < 16; ++i) {
      fs::create_directory(dir_ / ("node" + std::to_string(i)));
      WriteFile(dir_ / ("node" + std::to_string(i)) / "door.sys",
                DoorSys(Upper(PlayerName(std::max(1, players - i)))));
    }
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

std::string kGame = TROTVANE_BINARY;  // --game: another build to compare
const std::string kFloorDir = TROTVANE_FLOOR_DIR;
const std::string kLauncher = TROTVANE_LAUNCHER;
const std::string kLockTimer = TROTVANE_LOCK_TIMER;

// A process in the game directory with its standard input and output on
// pipes, as a BBS starts a door.
class Process {
 public:
  // With `peak_file`, the program runs under the launcher, which writes
  // its peak resident size there when it ends; `env` adds NAME=VALUE
  // settings to its environment.
  Process(const fs::path& cwd, std::vector<std::string> argv, const fs::path& peak_file = {},
          const std::vector<std::string>& env = {}) {
    launched_ = !peak_file.empty();
    if (launched_) argv.insert(argv.begin(), {kLauncher, peak_file.string()});
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) Die("pipe");
    start_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) Die("fork");
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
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
  bool Saw(const std::string& text) const { return SawAfter(text, 0); }
  bool SawAfter(const std::string& text, size_t from) const {
    return seen_.find(text, from) != std::string::npos;
  }
  int output() const { return from_; }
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
    kill(pid_, launched_ ? SIGTERM : SIGKILL);  // the launcher ends its child
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  bool launched_ = false;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  Clock::time_point start_;
  std::string seen_;
};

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

void Expect(Process& p, const std::string& text, size_t from) {
  if (p.WaitFor(text, from) == Clock::time_point{}) Die("the game never showed \"" + text + "\"");
}

// ---- Sign-in: what the caller waits for up to the main menu.

// The main menu's last item drawn, and the question a race day puts to a
// caller with bets on it.
const std::string kMenuDrawn = "]uit to Bench BBS";
const std::string kViewQuestion = "now? (";
const std::string kBusyLine = "The game is busy on another node";

// The caller's wait in a visit, to `until`: from the start of the process
// to the logo (the sign-in), and from the key that leaves the logo to
// `until` (what start-up does after it: a race day, the main screen). The
// logo's pause of four seconds, before it asks for that key, is the
// caller's time to read it and is left out. `start` is when the caller
// arrived (several nodes started at once share one).
double CallerWait(Process& p, const std::string& until, Clock::time_point start) {
  const Clock::time_point first = p.WaitForAnything();
  if (first == Clock::time_point{}) Die("no output from the game at sign-in");
  if (p.WaitFor("Press a key...") == Clock::time_point{}) Die("no logo");
  const size_t mark = p.seen();
  const Clock::time_point key = Clock::now();
  p.Send(" ");
  const Clock::time_point end = p.WaitFor(until, mark, 120000);
  if (end == Clock::time_point{}) Die("the visit never showed \"" + until + "\"");
  return Ms(first - start) + Ms(end - key);
}

double SignInGame(const GameDir& dir, const fs::path& peak = {}) {
  Process p(dir.path(), {kGame, "door.sys"}, peak);
  const double ms = CallerWait(p, kMenuDrawn, p.start());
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
  Row row{"sign-in to the menu, " + std::to_string(dir.players()), {}, {}, {}, ""};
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

// The longest hold of the exclusive game lock in one sign-in, as the game
// itself saw it (bench/process/lock_timer.cpp preloaded), the median of
// `runs` sign-ins.
double LongestExclusiveHold(const GameDir& dir, int runs) {
  const fs::path times = dir.path() / "lock.times";
  std::vector<double> longest;
  for (int run = 0; run < runs; ++run) {
    dir.Reset(false, 0);
    fs::remove(times);
    {
      Process p(dir.path(), {kGame, "door.sys"}, {},
                {"LD_PRELOAD=" + kLockTimer, "TROTVANE_LOCK_TIMES=" + times.string()});
      if (p.WaitFor("Press a key...") == Clock::time_point{}) Die("no logo with the lock timer");
      size_t mark = p.seen();
      p.Send(" ");
      Expect(p, kMenuDrawn, mark);
      mark = p.seen();
      p.Send("Q");
      Expect(p, "You want to quit?", mark);
      p.Send("Y");
      while (p.Read(1000)) {
      }
      p.Wait();
    }
    std::ifstream in(times);
    double most = 0;
    for (double ms = 0; in >> ms;) most = std::max(most, ms);
    if (most <= 0) Die("the lock timer saw no exclusive hold");
    longest.push_back(most);
  }
  return Median(longest);
}

// Sixteen nodes signing in known callers at the same instant: the caller
// who waits longest, against one sign-in alone and sixteen exclusive
// holds.
void SixteenAtOnce(const GameDir& dir, int runs, double alone, double hold) {
  constexpr int kNodes = 16;
  std::vector<double> last;
  bool busy = false;
  for (int run = 0; run < runs; ++run) {
    dir.Reset(false, 0);
    std::vector<std::unique_ptr<Process>> nodes;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kNodes; ++i)
      nodes.push_back(std::make_unique<Process>(
          dir.path(), std::vector<std::string>{kGame, "node" + std::to_string(i) + "/door.sys"}));
    // Every node watched at once: each one's logo, its key, its menu.
    std::vector<double> waits(kNodes, -1);
    std::vector<Clock::time_point> first(kNodes), key(kNodes);
    std::vector<size_t> mark(kNodes, 0);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(120);
    for (int done = 0; done < kNodes;) {
      if (Clock::now() > until) Die("sixteen sign-ins did not all reach the menu");
      std::vector<pollfd> fds;
      for (auto& p : nodes) fds.push_back({p->output(), POLLIN, 0});
      poll(fds.data(), fds.size(), 50);
      for (int i = 0; i < kNodes; ++i) {
        Process& p = *nodes[static_cast<size_t>(i)];
        if (waits[i] >= 0 || !(fds[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP))) continue;
        if (!p.Read(0)) Die("a node ended before its menu\n" + dir.Log());
        if (first[i] == Clock::time_point{}) first[i] = Clock::now();
        if (key[i] == Clock::time_point{} && p.Saw("Press a key...")) {
          mark[i] = p.seen();
          key[i] = Clock::now();
          p.Send(" ");
        } else if (key[i] != Clock::time_point{} && p.SawAfter(kMenuDrawn, mark[i])) {
          waits[i] = Ms(first[i] - start) + Ms(Clock::now() - key[i]);
          ++done;
        }
      }
    }
    const double worst = *std::max_element(waits.begin(), waits.end());
    for (auto& p : nodes) {
      busy = busy || p->Saw(kBusyLine);
      p->Kill();
    }
    if (!dir.Log().empty()) Die("an error was logged by sixteen sign-ins\n" + dir.Log());
    last.push_back(worst);
  }
  const double bound = alone + kNodes * hold;
  std::printf(
      "%-28s last %9.3f ms   alone %9.3f ms + 16 x hold %.3f ms = %.3f ms   ratio %6.2f  %s\n",
      ("16 sign-ins at once, " + std::to_string(dir.players())).c_str(), Median(last), alone, hold,
      bound, Median(last) / bound, busy ? "BUSY LINE SHOWN" : "no busy line");
  std::fflush(stdout);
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

// The flag of tvsetup.dta's header for a race day that closes the month.
constexpr int kMonthEnd = 2;

void ExpectRaceDayRun(const GameDir& dir) {
  const std::string setup = ReadFile(dir.path() / "tvsetup.dta");
  if (setup.find("," + std::to_string(MonthDay(0)) + ",") != std::string::npos ||
      !dir.Log().empty())
    Die("the race day did not run\n" + dir.Log());
}

// trotvane RACEDAY, the nightly event, from start to exit.
double RaceDayGame(const GameDir& dir, int flag, const fs::path& peak = {}) {
  dir.Reset(true, flag);
  Process p(dir.path(), {kGame, "RACEDAY"}, peak);
  while (p.Read(1000)) {
  }
  const double ms = p.Wait();
  ExpectRaceDayRun(dir);
  return ms;
}

// A caller's visit that runs the race day: the caller's wait up to the
// question whether to watch the races.
double RaceDayVisit(const GameDir& dir, int flag, const fs::path& peak = {}) {
  dir.Reset(true, flag);
  Process p(dir.path(), {kGame, "door.sys"}, peak);
  const double ms = CallerWait(p, kViewQuestion, p.start());
  p.Kill();
  ExpectRaceDayRun(dir);
  return ms;
}

// The rewrite's floor; a month end's also writes `listing` bytes to
// tvfinal.txt first, as many as the game's listing holds.
double RewriteFloor(const GameDir& dir, uintmax_t listing = 0) {
  dir.Reset(true, 0);
  std::vector<std::string> argv = {kFloorDir + "/rewrite_floor", "tvplayer.dta"};
  if (listing > 0) argv.insert(argv.end(), {"tvfinal.txt", std::to_string(listing)});
  Process p(dir.path(), argv);
  return p.Wait();
}

Row Paired(const std::string& name, int runs, const std::function<double()>& game,
           const std::function<double()>& floor) {
  Row row{name, {}, {}, {}, ""};
  game();  // warm-up
  floor();
  for (int i = 0; i < runs; ++i) {
    const double g = game();
    const double f = floor();
    row.game.push_back(g);
    row.floor.push_back(f);
    row.ratio.push_back(g / f);
  }
  return row;
}

// The game's figures less a fixed part (what the same work costs at one
// player, or none), against the same floors.
Row Above(const Row& raw, const std::string& name, double zero, const std::string& what) {
  Row above{name, {}, raw.floor, {}, ""};
  for (size_t i = 0; i < raw.game.size(); ++i) {
    above.game.push_back(raw.game[i] - zero);
    above.ratio.push_back((raw.game[i] - zero) / raw.floor[i]);
  }
  char note[160];
  std::snprintf(note, sizeof note, "(%s: %.3f ms)", what.c_str(), zero);
  above.note = note;
  return above;
}

// The nightly event and a caller's visit running the race day (`flag` 0)
// or the month end: whole, and above the same at one player (the visit)
// or none (the event); the floor rewrites the player file, and at a month
// end writes a listing of the game's size first (the visit's floor signs
// in first).
std::vector<Row> RaceDays(const GameDir& dir, const GameDir& one, const GameDir& empty, int flag,
                          int runs) {
  const std::string what = flag ? "month end" : "race day";
  const std::string n = std::to_string(dir.players());
  std::vector<double> none, single;
  RaceDayGame(empty, flag);  // warm-ups
  RaceDayVisit(one, flag);
  uintmax_t listing = 0;
  if (flag) {
    RaceDayGame(dir, flag);
    listing = fs::file_size(dir.path() / "tvfinal.txt");
  }
  for (int i = 0; i < std::max(3, runs / 2); ++i) {
    none.push_back(RaceDayGame(empty, flag));
    single.push_back(RaceDayVisit(one, flag));
  }
  const Row event = Paired(
      "RACEDAY " + what + ", " + n, runs, [&] { return RaceDayGame(dir, flag); },
      [&] { return RewriteFloor(dir, listing); });
  std::vector<double> rewrites;  // the rewrite part of each visit's floor
  const Row visit = Paired(
      what + " visit, " + n, runs, [&] { return RaceDayVisit(dir, flag); },
      [&] {
        dir.Reset(true, flag);
        const double signin = SignInFloor(dir);
        rewrites.push_back(RewriteFloor(dir, listing));
        return signin + rewrites.back();
      });
  Row rewrite_only{visit.name, visit.game, {rewrites.begin() + 1, rewrites.end()}, {}, ""};
  return {event, Above(event, "RACEDAY " + what + ", above 0", Median(none), "no players"), visit,
          Above(rewrite_only, what + " visit, above 1", Median(single), "a 1-player visit")};
}

// ---- Peak memory, through the launcher.

double PeakMiB(const std::function<void(const fs::path&)>& run, const fs::path& file) {
  std::vector<double> peaks;
  for (int i = 0; i < 3; ++i) {
    fs::remove(file);
    run(file);
    // The launcher writes the figure once its child has gone.
    for (int wait = 0; wait < 200 && !fs::exists(file); ++wait) usleep(10000);
    peaks.push_back(std::atof(ReadFile(file).c_str()) / 1024.0);
  }
  return Median(peaks);
}

void PeakMemory(const GameDir& dir) {
  const fs::path file = fs::temp_directory_path() / ("tv_peak_" + std::to_string(getpid()));
  const double signin = PeakMiB(
      [&](const fs::path& f) {
        dir.Reset(false, 0);
        SignInGame(dir, f);
      },
      file);
  const double raceday = PeakMiB([&](const fs::path& f) { RaceDayVisit(dir, 0, f); }, file);
  const double monthend =
      PeakMiB([&](const fs::path& f) { RaceDayVisit(dir, kMonthEnd, f); }, file);
  const double event = PeakMiB([&](const fs::path& f) { RaceDayGame(dir, 0, f); }, file);
  fs::remove(file);
  std::printf(
      "%-28s sign-in %.1f MiB, race-day visit %.1f MiB, month-end visit %.1f MiB, "
      "RACEDAY %.1f MiB (player file %.1f MiB)\n",
      ("peak memory, " + std::to_string(dir.players())).c_str(), signin, raceday, monthend, event,
      static_cast<double>(dir.file_size()) / (1024.0 * 1024.0));
  std::fflush(stdout);
}

// ---- Frames: the writes of one animation on the caller's line.

void Frames(const GameDir& dir) {
  if (system("command -v strace >/dev/null 2>&1") != 0) {
    std::printf("%-28s skipped: strace is not installed\n", "writes per frame");
    return;
  }
  // A race day first, so that there are races to watch.
  RaceDayGame(dir, 0);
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
  std::vector<int> sizes = {1000, 100000, 500000};
  const std::string all = "signin,nodes,bet,raceday,monthend,memory,frames";
  std::set<std::string> rows;
  for (const std::string& r : Split(all)) rows.insert(r);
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
                   "usage: whole_process_bench [--runs N] [--players 1000,100000,500000] "
                   "[--rows %s] [--game PROGRAM]\n",
                   all.c_str());
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  const bool strace = system("command -v strace >/dev/null 2>&1") == 0;
  std::printf(
      "medians of %d runs, game and floor in turn; ratio = median of game/floor pair by pair\n",
      runs);
  GameDir empty(0);
  GameDir one(1);
  for (const int n : sizes) {
    GameDir dir(n);
    if (rows.count("signin") || rows.count("nodes")) {
      const Row signin = SignIn(dir, runs);
      Print(signin);
      if (rows.count("nodes")) {
        const double hold = LongestExclusiveHold(dir, runs);
        std::printf("%-28s %.3f ms\n", ("exclusive hold, " + std::to_string(n)).c_str(), hold);
        SixteenAtOnce(dir, std::max(1, runs / 3), Median(signin.game), hold);
      }
    }
    if (rows.count("bet")) Print(Bets(dir, runs));
    if (rows.count("raceday"))
      for (const Row& r : RaceDays(dir, one, empty, 0, runs)) Print(r);
    if (rows.count("monthend"))
      for (const Row& r : RaceDays(dir, one, empty, kMonthEnd, runs)) Print(r);
    if (rows.count("memory")) PeakMemory(dir);
    if (rows.count("frames") && strace && n == sizes.front()) Frames(dir);
  }
  return 0;
}
