// tvconfig.dta: the nine lines of the game's settings (or the older seven).

#include "base/errors.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/text_file.h"

namespace tv {

namespace {

constexpr const char* kConfigFile = "tvconfig.dta";
// The layout is told by the number of lines: nine, or the older seven.
constexpr size_t kConfigLines = 9;
constexpr size_t kOlderConfigLines = 7;

std::string LineOr(const std::vector<std::string>& lines, size_t n) {
  return n <= lines.size() ? lines[n - 1] : std::string();
}

// Kept as whole days 1 to 3 so that every later use of the value as a
// number is safe.
std::string ClampedDays(const std::string& text) {
  const double v = LeadingNumber(text);
  if (v < 1) return "1";
  if (v > 3) return "3";
  return std::to_string(static_cast<int>(v));
}

// The settings from the file's lines: nine, or the older seven.
void TakeConfig(const std::vector<std::string>& lines, GameConfig& c) {
  c.BBSName = LineOr(lines, 1);
  c.SysopFirstName = LineOr(lines, 2);
  c.SysopLastName = LineOr(lines, 3);
  c.AnsiBulletinPath = LineOr(lines, 4);
  if (lines.size() < kConfigLines) {
    // The older seven-line layout: no AVATAR bulletin and no port
    // configuration directory.
    c.AvatarBulletinPath.clear();
    c.AsciiBulletinPath = LineOr(lines, 5);
    c.PortConfigDir.clear();
    c.Reserved = LineOr(lines, 6);
    c.DaysBetweenRaces = LineOr(lines, 7);
  } else {
    c.AvatarBulletinPath = LineOr(lines, 5);
    c.AsciiBulletinPath = LineOr(lines, 6);
    c.PortConfigDir = LineOr(lines, 7);
    c.Reserved = LineOr(lines, 8);
    c.DaysBetweenRaces = LineOr(lines, 9);
  }
  c.DaysBetweenRaces = ClampedDays(c.DaysBetweenRaces);
}

}  // namespace

void LoadConfig(GameStore& store) {
  std::vector<std::string> lines;
  store.WithLock(kConfigFile, LockMode::kShared, [&] {
    lines = SplitLines(store.files.ReadAll(kConfigFile));
    // Fewer lines than the older layout has: the file was cut short.
    if (lines.size() < kOlderConfigLines)
      Raise(err::kInputPastEnd, "tvconfig.dta: fewer than seven lines");
  });
  TakeConfig(lines, store.Config);
}

bool LoadConfigUnlocked(GameStore& store) {
  std::vector<std::string> lines;
  try {
    lines = SplitLines(store.files.ReadAll(kConfigFile));
  } catch (const GameError&) {
    return false;
  }
  // The game replaces the file whole, by a rename; a copy written into it
  // in place can be caught part-way, and only a prefix of it shows. With
  // nine lines, the eight that are used before the locked read are whole.
  if (lines.size() < kConfigLines) return false;
  TakeConfig(lines, store.Config);
  return true;
}

void SaveConfig(GameStore& store) {
  const GameConfig& c = store.Config;
  std::string out;
  for (const std::string* line :
       {&c.BBSName, &c.SysopFirstName, &c.SysopLastName, &c.AnsiBulletinPath, &c.AvatarBulletinPath,
        &c.AsciiBulletinPath, &c.PortConfigDir, &c.Reserved, &c.DaysBetweenRaces}) {
    out += *line;
    out += "\r\n";
  }
  store.WithLock(kConfigFile, LockMode::kExclusive,
                 [&] { store.files.WriteWhole(kConfigFile, out); });
}

}  // namespace tv
