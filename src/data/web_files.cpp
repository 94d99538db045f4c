// tvweb.ini and tvweb.dta (data/web_files.h).
#include "data/web_files.h"

#include <algorithm>

#include "base/errors.h"
#include "base/text.h"
#include "data/game_files.h"
#include "data/game_store.h"
#include "data/text_file.h"
#include "platform/files.h"

namespace tv {

namespace {

// The numbers of one line of item text; false when it holds a text item
// where a number belongs.
bool LineNumbers(ItemReader& in, std::vector<int64_t>& out) {
  // Appends to what `out` holds. A lone "-" passes the character test but makes stoll throw, as
  // does a number beyond 64 bits; ParseWebHistory catches both and drops the line.
  while (!in.AtEnd()) {
    const std::string item = in.Text();
    if (item.empty() || item.find_first_not_of("-0123456789") != std::string::npos) return false;
    out.push_back(std::stoll(item));
  }
  return true;
}

}  // namespace

WebSettings ParseWebSettings(std::string_view text) {
  WebSettings s;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = TrimBlanks(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The key matches in either case, and only the first "=" divides, so a path may hold one
    // itself. Of several webdir lines the last wins.
    if (Upper(TrimBlanks(line.substr(0, eq))) == "WEBDIR") s.Dir = TrimBlanks(line.substr(eq + 1));
  }
  return s;
}

std::string EncodeWebSettings(const WebSettings& s) {
  return "; Trotvane's web pages (docs/web-pages.md): the directory they are written to,\r\n"
         "; empty for none.\r\n"
         "webdir=" +
         s.Dir + "\r\n";
}

WebSettings LoadWebSettings(GameStore& store) {
  return ParseWebSettings(store.ReadShared(kWebSettingsFile));
}

void SaveWebSettings(GameStore& store, const WebSettings& s) {
  store.WithLock(kWebSettingsFile, LockMode::kExclusive,
                 [&] { store.files.WriteWhole(kWebSettingsFile, EncodeWebSettings(s)); });
}

WebHistory ParseWebHistory(std::string_view text) {
  WebHistory h;
  for (const std::string& line : SplitLines(text)) {
    try {
      ItemReader in(line);
      if (in.AtEnd()) continue;
      const std::string tag = in.Text();
      if (tag == "month") {
        const std::string date = in.Text();
        // A month line that ends after its date gets race day 0, which is no MMDD date.
        h.months.emplace_back(date, in.AtEnd() ? 0 : static_cast<int>(in.Number()));
        continue;
      }
      std::vector<int64_t> v;
      // A date or horse index followed by pairs makes an odd count: "day",1105,3,5000 gives three
      // numbers, one leader. An even count means a broken pair, and the whole line is passed over.
      if (!LineNumbers(in, v) || v.empty() || v.size() % 2 == 0) continue;
      if (tag == "day") {
        WebHistory::Day d;
        d.date = static_cast<int>(v[0]);
        for (size_t k = 1; k + 1 < v.size(); k += 2)
          d.leaders.emplace_back(static_cast<int>(v[k]), static_cast<int32_t>(v[k + 1]));
        h.days.push_back(std::move(d));
      } else if (tag == "horse") {
        // A second line for the same horse adds to its finishes rather than replacing them.
        auto& f = h.form[static_cast<int>(v[0])];
        for (size_t k = 1; k + 1 < v.size(); k += 2)
          f.emplace_back(static_cast<int>(v[k]), static_cast<int>(v[k + 1]));
      }
    } catch (const std::exception&) {
      // A number too large for its field, or a line cut short: skipped.
    }
  }
  return h;
}

// Days, months and finishes go out in the order held, and ParseWebHistory appends them in that
// order. The Add functions rely on it, since they take the last entry as the newest.
std::string EncodeWebHistory(const WebHistory& h) {
  std::string out;
  for (const auto& [date, race_day] : h.months)
    out += "\"month\"," + QuotedItem(date) + "," + std::to_string(race_day) + "\r\n";
  for (const WebHistory::Day& d : h.days) {
    out += "\"day\"," + std::to_string(d.date);
    for (const auto& [rec, purse] : d.leaders)
      out += "," + std::to_string(rec) + "," + std::to_string(purse);
    out += "\r\n";
  }
  for (const auto& [horse, finishes] : h.form) {
    out += "\"horse\"," + std::to_string(horse);
    for (const auto& [date, place] : finishes)
      out += "," + std::to_string(date) + "," + std::to_string(place);
    out += "\r\n";
  }
  return out;
}

void AddRaceDay(WebHistory& h, int date, std::vector<std::pair<int, int32_t>> leaders) {
  if (leaders.size() > kHistoryLeaders) leaders.resize(kHistoryLeaders);
  // The replayed day must go before the month test below. With days 1103 and 1104 and a month
  // closed by 1104, replaying 1104 leaves 1103 last, so nothing is cleared and the month keeps its
  // days. Tested first, 1104 would match and wipe them.
  if (!h.days.empty() && h.days.back().date == date) h.days.pop_back();
  // The last day closed a month: this one begins the next.
  if (!h.days.empty() && !h.months.empty() && h.days.back().date == h.months.back().second)
    h.days.clear();
  h.days.push_back({date, std::move(leaders)});
}

void AddFinish(WebHistory& h, int horse, int date, int place) {
  auto& f = h.form[horse];
  // Only the last finish is compared, so a horse's finishes must be added in date order.
  if (!f.empty() && f.back().first == date) f.pop_back();
  f.emplace_back(date, place);
  // The oldest go first: an eleventh finish pushes out the one at the front.
  if (f.size() > kHistoryFinishes) f.erase(f.begin(), f.end() - kHistoryFinishes);
}

// A month already listed keeps its place and only its race day changes; a new one goes last, where
// AddRaceDay looks for the latest month end.
void AddMonth(WebHistory& h, const std::string& date, int race_day) {
  const auto same = [&](const auto& m) { return m.first == date; };
  const auto it = std::find_if(h.months.begin(), h.months.end(), same);
  if (it != h.months.end())
    it->second = race_day;
  else
    h.months.emplace_back(date, race_day);
}

}  // namespace tv
