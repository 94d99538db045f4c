// The files behind the game's web pages: the sysop's setting of where they
// go (tvweb.ini) and the little history the pages draw from that no other
// game file keeps (tvweb.dta): the leaders' purses at each race day of the
// month, each horse's last finishes, and the months closed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv {

struct GameStore;

inline constexpr const char* kWebSettingsFile = "tvweb.ini";
inline constexpr const char* kWebHistoryFile = "tvweb.dta";

// Empty Dir: no pages are written.
struct WebSettings {
  std::string Dir;
};

// tvweb.ini: `webdir=PATH` lines; a missing file is no web directory.
// Comments (";" or "#"), blank lines and other keys are passed over.
WebSettings ParseWebSettings(std::string_view text);
std::string EncodeWebSettings(const WebSettings& s);
// A game file like the others: read under the error trap.
WebSettings LoadWebSettings(GameStore& store);
void SaveWebSettings(GameStore& store, const WebSettings& s);

// How many of a month's leaders each race day keeps, and how many of a
// horse's finishes.
inline constexpr size_t kHistoryLeaders = 10;
inline constexpr size_t kHistoryFinishes = 10;

struct WebHistory {
  struct Day {
    int date = 0;  // MMDD of the race day
    // (record number from 1, purse) of the leaders, best first. Record
    // numbers stand within a month: the file only grows until its end.
    std::vector<std::pair<int, int32_t>> leaders;
  };
  std::vector<Day> days;  // this month's race days, oldest first
  // Horse index -> (race day MMDD, place 1..5), oldest first.
  std::map<int, std::vector<std::pair<int, int>>> form;
  // Each month end, oldest first: its date (MM-DD-YYYY) and the race day
  // (MMDD) that closed the month. The next race day starts a new month's
  // days.
  std::vector<std::pair<std::string, int>> months;
};

// A damaged line is skipped: the history only draws pictures.
WebHistory ParseWebHistory(std::string_view text);
std::string EncodeWebHistory(const WebHistory& h);
// The race day `date` put in: a day or finish of that date already there
// (the same race day replayed after a stop) is replaced, not added twice.
// The first race day after a month end starts the days afresh.
void AddRaceDay(WebHistory& h, int date, std::vector<std::pair<int, int32_t>> leaders);
void AddFinish(WebHistory& h, int horse, int date, int place);
void AddMonth(WebHistory& h, const std::string& date, int race_day);

}  // namespace tv
