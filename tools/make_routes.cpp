// Makes the race track: tvroutes.dta (where each lane's horse stands at each
// of the 101 steps of a lap) and tvtrack.scn (the ANSI picture the lanes are
// drawn on), both from the one geometry below so they cannot disagree.
//
// The track is a long oval round the rail of row 11: lanes 1 to 5 run on
// rows 12 to 16 below the rail (lane 1 nearest it) and on rows 10 to 6 above
// it, and turn round both ends of the rail. The horses start at the gate in
// column 48 and run right from the starting line in column 49 (step 1),
// anticlockwise, back to that line (step 101).
//
//   make_routes <tvroutes.dta path> <tvtrack.scn path>
//   make_routes --show     (prints the lanes as a map)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "door/terminal_codes.h"

namespace {

constexpr int kRailRow = 11;
constexpr int kRailLeft = 31;   // the rail runs from here ...
constexpr int kRailRight = 68;  // ... to here
constexpr int kStartColumn = 49;
constexpr int kGateColumn = 48;
constexpr double kTurnWidth = 2.0;  // columns per row in the turns
constexpr int kLanes = 5;
constexpr int kSteps = 100;  // a lap
constexpr int kFirstRow = 4, kLastRow = 18, kFirstColumn = 20, kLastColumn = 79;

using Cell = std::pair<int, int>;  // row, column

// Distance from the rail in lanes: 0 on the rail, 1..5 on a lane, more
// outside the track. In the turns rows count 1 and columns 1/kTurnWidth.
double RailDistance(int row, int col) {
  const double dy = row - kRailRow;
  double dx = 0;
  if (col > kRailRight) dx = (col - kRailRight) / kTurnWidth;
  if (col < kRailLeft) dx = (kRailLeft - col) / kTurnWidth;
  return std::sqrt(dy * dy + dx * dx);
}

int LaneOf(int row, int col) {
  if (row == kRailRow && col >= kRailLeft && col <= kRailRight) return 0;
  return static_cast<int>(std::floor(RailDistance(row, col) + 0.5));
}

// The cells of lane `lane` round one end, from the bottom straight to the top
// one (right end) or back (left end): for each point of the lane's ideal
// half-ellipse, the nearest cell of the lane.
std::vector<Cell> Turn(int lane, bool right) {
  std::vector<Cell> cells;
  for (int k = 1; k < 2000; ++k) {
    const double t = M_PI * k / 2000.0;
    const double y = kRailRow + (right ? 1 : -1) * lane * std::cos(t);
    const double x = right ? kRailRight + kTurnWidth * lane * std::sin(t)
                           : kRailLeft - kTurnWidth * lane * std::sin(t);
    Cell best{0, 0};
    double best_d = 1e9;
    for (int r = static_cast<int>(y) - 2; r <= static_cast<int>(y) + 2; ++r) {
      for (int c = static_cast<int>(x) - 3; c <= static_cast<int>(x) + 3; ++c) {
        if (LaneOf(r, c) != lane) continue;
        if (right ? c <= kRailRight : c >= kRailLeft) continue;
        const double d = std::hypot(r - y, (c - x) / kTurnWidth);
        if (d < best_d) best_d = d, best = {r, c};
      }
    }
    if (cells.empty() || cells.back() != best) cells.push_back(best);
  }
  return cells;
}

// Every cell of a lap of lane `lane`, from the starting line round to the
// cell before it.
std::vector<Cell> LanePath(int lane) {
  std::vector<Cell> path;
  auto add = [&](Cell c) {
    if (path.empty() || path.back() != c) path.push_back(c);
  };
  for (int c = kStartColumn; c <= kRailRight; ++c) add({kRailRow + lane, c});
  for (Cell c : Turn(lane, true)) add(c);
  for (int c = kRailRight; c >= kRailLeft; --c) add({kRailRow - lane, c});
  for (Cell c : Turn(lane, false)) add(c);
  for (int c = kRailLeft; c < kStartColumn; ++c) add({kRailRow + lane, c});
  return path;
}

// Steps 1..101 of a lane: the lap's cells spread evenly over 100 steps, and
// step 101 back on the starting line.
std::vector<Cell> LaneSteps(int lane) {
  const std::vector<Cell> path = LanePath(lane);
  std::vector<Cell> steps(kSteps + 2);
  // Step 1 is the line and step 100 the cell before it; a lane shorter than
  // the lap repeats a cell now and then, never the line (whose erase differs).
  const double stride = static_cast<double>(path.size() - 1) / (kSteps - 1);
  for (int k = 1; k <= kSteps; ++k)
    steps[k] = path[static_cast<size_t>(std::floor((k - 1) * stride + 0.5))];
  steps[kSteps + 1] = path[0];
  return steps;
}

std::string TwoDigits(int v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string Routes() {
  std::array<std::vector<Cell>, kLanes + 1> lanes;
  for (int lane = 1; lane <= kLanes; ++lane) lanes[lane] = LaneSteps(lane);
  std::string out;
  for (int k = 1; k <= kSteps + 1; ++k)
    for (int lane = 1; lane <= kLanes; ++lane)
      out += TwoDigits(lanes[lane][k].first) + TwoDigits(lanes[lane][k].second);
  return out;
}

// ---- The picture.

struct Paint {
  char ch = ' ';
  int attr = 0, fg = 7, bg = 0;
  bool drawn = false;
};

using Canvas = std::map<Cell, Paint>;

void Put(Canvas& cv, int row, int col, char ch, int attr, int fg, int bg) {
  cv[{row, col}] = Paint{ch, attr, fg, bg, true};
}

void PutText(Canvas& cv, int row, int col, const std::string& text, int attr, int fg, int bg) {
  for (size_t i = 0; i < text.size(); ++i)
    Put(cv, row, col + static_cast<int>(i), text[i], attr, fg, bg);
}

constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kBrown = 6, kWhite = 7;
constexpr std::array<int, 6> kGateColour{0, 4, 2, 6, 1, 5};

Canvas Picture() {
  Canvas cv;
  // Grass round the track, the lanes in blue.
  for (int row = 5; row <= 17; ++row) {
    for (int col = 21; col <= 78; ++col) {
      const int lane = LaneOf(row, col);
      if (lane >= 1 && lane <= kLanes) {
        Put(cv, row, col, ' ', 0, kBlue, kBlue);
      } else if (lane > kLanes) {
        // A hedge along the outside of the track, grass beyond it.
        const bool hedge = lane == kLanes + 1;
        Put(cv, row, col, hedge ? '\xb1' : '\xb0', 0, kGreen, kBlack);
      }
    }
  }
  // The rail, with the finish post where the starting line meets it.
  for (int col = kRailLeft; col <= kRailRight; ++col)
    Put(cv, kRailRow, col, col == kStartColumn ? '\xd1' : '\xcd', 1, kWhite, kBlue);
  for (int lane = 1; lane <= kLanes; ++lane) {
    Put(cv, kRailRow + lane, kGateColumn, '\xe3', 1, kGateColour[lane], kBlue);
    Put(cv, kRailRow + lane, kStartColumn, '\xb3', 1, kWhite, kBlue);
  }
  PutText(cv, 17, 46, " FINISH ", 1, kWhite, kRed);
  // The grandstand over the finish.
  PutText(cv, 4, 37, std::string(25, '\xdc'), 0, kWhite, kBlack);
  PutText(cv, 4, 43, " GRANDSTAND ", 1, kBrown, kRed);
  // Headings over the starters.
  PutText(cv, 18, 33, "Starter", 0, kCyan, kBlack);
  PutText(cv, 18, 53, "Odds", 0, kCyan, kBlack);
  PutText(cv, 18, 62, "Your bet", 0, kCyan, kBlack);
  return cv;
}

// Each row placed with a cursor code, then its cells in runs of one colour.
std::string PictureAnsi(const Canvas& cv) {
  const tv::Terminal ansi(tv::TerminalKind::kAnsi);
  std::string out;
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    int first = 0, last = 0;
    for (int col = kFirstColumn; col <= kLastColumn; ++col) {
      auto it = cv.find({row, col});
      if (it == cv.end() || !it->second.drawn) continue;
      if (!first) first = col;
      last = col;
    }
    if (!first) continue;
    std::string line = ansi.Cursor(row, first);
    Paint current{'\0', -1, -1, -1, false};
    for (int col = first; col <= last; ++col) {
      auto it = cv.find({row, col});
      const Paint p = it == cv.end() ? Paint{} : it->second;
      if (p.attr != current.attr || p.fg != current.fg || p.bg != current.bg)
        line += ansi.Color(p.attr, p.fg, p.bg, 0);
      current = p;
      line += p.ch;
    }
    line += ansi.Color(0, kWhite, kBlack, 0);
    out += line + "\r\n";
  }
  return out;
}

void ShowMap() {
  std::map<Cell, int> owner;
  for (int lane = 1; lane <= kLanes; ++lane) {
    const auto steps = LaneSteps(lane);
    const auto path = LanePath(lane);
    int gap = 0;
    for (size_t k = 0; k < path.size(); ++k) {
      const Cell a = path[k], b = path[(k + 1) % path.size()];
      gap = std::max(gap, std::max(std::abs(a.first - b.first), std::abs(a.second - b.second)));
    }
    std::printf("lane %d: %zu cells, widest gap %d\n", lane, path.size(), gap);
    if (std::getenv("DENSE"))
      for (Cell c : path) owner[c] = lane;
    else
      for (int k = 1; k <= kSteps + 1; ++k) owner[steps[k]] = lane;
  }
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    for (int col = kFirstColumn; col <= kLastColumn; ++col) {
      auto it = owner.find({row, col});
      const int lane = LaneOf(row, col);
      std::putchar(it != owner.end() ? '0' + it->second
                   : lane == 0       ? '='
                   : lane <= kLanes  ? ','
                                     : '.');
    }
    std::putchar('\n');
  }
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--show") {
    ShowMap();
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_routes <tvroutes.dta> <tvtrack.scn> | --show\n");
    return 2;
  }
  return WriteFile(argv[1], Routes()) && WriteFile(argv[2], PictureAnsi(Picture())) ? 0 : 1;
}
