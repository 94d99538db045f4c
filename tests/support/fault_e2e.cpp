/*
 * Builds a game directory with known contents and reads back what a run leaves in it. Player files
 * and result texts are converted between bytes and values here. PaidPurse then combines a player's
 * record from before the race day with the result files to get the purse to expect.
 */
#include "support/fault_e2e.h"

#include <sstream>

#include "base/money_date.h"
#include "data/game_files.h"

namespace tv::test {

void PrepareGameDir(const GameDir& dir, int mmdd, int month_end_flag) {
  dir.PrepareTestGame();
  dir.WritePortFile();
  std::string setup = "\"Sam Smith\",\"$ 5000\"," + std::to_string(mmdd) + "," +
                      std::to_string(month_end_flag) + ",1\r\n";
  for (int i = 1; i <= 15; ++i)
    setup += std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(3 + (i - 1) % 5) +
             "\r\n";
  dir.Write("tvsetup.dta", setup);
}

std::string PlayerFileOf(const std::vector<PlayerRecord>& players) {
  std::string out;
  out.reserve(players.size() * PlayerRecordSize);
  for (const PlayerRecord& p : players) out += EncodePlayer(p);
  return out;
}

std::vector<PlayerRecord> PlayersOf(const std::string& data) {
  std::vector<PlayerRecord> out;
  for (size_t at = 0; at + PlayerRecordSize <= data.size(); at += PlayerRecordSize)
    out.push_back(DecodePlayer(std::string_view(data).substr(at, PlayerRecordSize)));
  return out;
}

FileMap ReadGameFiles(const GameDir& dir) {
  FileMap files;
  // An absent file gets no entry, which keeps it distinct from an empty one.
  for (const std::string& name : CheckedGameFiles())
    if (dir.Exists(name)) files[name] = dir.Read(name);
  for (const char* name : {"tverror.log", "tvrace.jnl", "top.ans", "top.avt", "top.asc"})
    if (dir.Exists(name)) files[name] = dir.Read(name);
  return files;
}

std::vector<std::vector<int>> ResultRows(const std::string& text) {
  std::vector<std::vector<int>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<int> v;
    // With CRLF text the last item keeps its carriage return; stoi stops there and still yields
    // the number.
    std::istringstream items(line);
    std::string item;
    while (std::getline(items, item, ',')) v.push_back(std::stoi(item));
    rows.push_back(v);
  }
  return rows;
}

int32_t PaidPurse(const FileMap& files, const PlayerRecord& before) {
  static constexpr double kShare[4] = {0, 1.0, 2.0, 4.0};
  int64_t purse = before.Purse;
  for (int r = 1; r <= 3; ++r) {
    const int horse = before.BetHorse[r];
    if (horse == 0) continue;
    const auto it = files.find("tvresult.rc" + std::to_string(r));
    if (it == files.end()) continue;
    const auto rows = ResultRows(it->second);
    int odds = 0;
    for (const auto& row : rows)
      if (row.size() == 4 && row[1] == horse) odds = row[3];
    for (int place = 1; place <= 3 && place <= static_cast<int>(rows.size()); ++place) {
      if (rows[static_cast<size_t>(place - 1)][0] != horse) continue;
      // Rounding happens after each payout, not once at the end. A bet of 100 at odds 4 on the
      // horse that came second adds 100 * 4 / 2 = 200; a lost bet takes nothing off here.
      purse = RoundHalfEven(static_cast<double>(purse) +
                            static_cast<double>(before.BetAmount[r]) * odds / kShare[place]);
    }
  }
  return static_cast<int32_t>(purse);
}

}  // namespace tv::test
