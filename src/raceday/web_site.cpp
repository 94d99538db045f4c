// The web pages written into the sysop's web directory (raceday/web_pages.h).
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "data/game_files.h"
#include "data/game_log.h"
#include "data/game_store.h"
#include "data/race_book.h"
#include "data/web_files.h"
#include "platform/files.h"
#include "raceday/web_pages.h"

namespace tv {

namespace {

// A page that could not be written ends the writing: the directory is
// gone or full, and the next pages would fail the same way.
struct PageNotWritten {
  std::string path;
  int number;
};

std::string Joined(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A supplied file of the game directory (its text, or nothing when it is
// not there): a game file, read under the error trap.
std::optional<std::string> SuppliedText(GameStore& store, const char* name) {
  std::optional<std::string> text;
  store.WithLock(name, LockMode::kShared, [&] {
    if (store.files.Exists(name)) text = store.files.ReadAll(name, 1 << 20);
  });
  return text;
}

// A damaged history only costs the pictures their past.
WebHistory ReadHistory(GameStore& store) {
  return ParseWebHistory(SuppliedText(store, kWebHistoryFile).value_or(""));
}

void SaveHistory(GameStore& store, const WebHistory& h) {
  store.WithLock(kWebHistoryFile, LockMode::kExclusive,
                 [&] { store.files.WriteWhole(kWebHistoryFile, EncodeWebHistory(h)); });
}

// The first kHistoryLeaders of the standings: (record from 1, purse).
std::vector<std::pair<int, int32_t>> Leaders(std::string_view records) {
  std::vector<std::pair<int, int32_t>> top;
  const auto better = [](const std::pair<int, int32_t>& a, const std::pair<int, int32_t>& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  };
  for (size_t at = 0, n = 1; at + PlayerRecordSize <= records.size(); at += PlayerRecordSize, ++n) {
    const std::pair<int, int32_t> e{static_cast<int>(n),
                                    RecordPurse(records.substr(at, PlayerRecordSize))};
    if (top.size() == kHistoryLeaders && !better(e, top.back())) continue;
    top.insert(std::upper_bound(top.begin(), top.end(), e, better), e);
    if (top.size() > kHistoryLeaders) top.pop_back();
  }
  return top;
}

// What every page shares: the BBS's name, the date, the sysop's header
// and footer (the style sheet is the caller's).
WebPageData SiteLook(GameStore& store) {
  WebPageData d;
  d.bbs_name = store.Config.BBSName;
  d.written = store.clock.DateText();
  d.header = SuppliedText(store, kWebHeaderFile).value_or("");
  d.footer = SuppliedText(store, kWebFooterFile).value_or("");
  return d;
}

// A league board's runs write its league page: every page links to it.
// A directory that cannot be looked in has none (its pages fail alike).
bool HasLeaguePage(GameStore& store, const std::string& dir) {
  try {
    return store.files.Exists(Joined(dir, kLeagueWebPage));
  } catch (const GameError&) {
    return false;
  }
}

void NoteNotWritten(GameStore& store, const PageNotWritten& e) {
  LogNotice(store, "Web page not written: " + e.path + ": " + ErrorText(e.number) + " error #" +
                       std::to_string(e.number));
}

}  // namespace

void WriteWebPage(GameStore& store, const std::string& name, const std::string& title,
                  const std::string& body) {
  const WebSettings settings = LoadWebSettings(store);
  if (settings.Dir.empty()) return;
  const std::string path = Joined(settings.Dir, name);
  WebPageData d = SiteLook(store);
  d.league_page = true;
  // The race day's pages put trotvane.css beside them.
  store.WithLock(kWebStyleFile, LockMode::kShared,
                 [&] { d.style_sheet = store.files.Exists(kWebStyleFile); });
  const std::string text = WebPageText(d, title, body);
  try {
    store.files.WriteWholeThroughLink(path, text);
  } catch (const GameError& e) {
    NoteNotWritten(store, PageNotWritten{path, e.number()});
  }
}

void WriteWebPages(GameStore& store, const RaceBook& book, const RaceDaySetup& run,
                   const std::array<RaceLines, RaceCountConst + 1>& results,
                   std::string_view records, const std::string& leader_name,
                   const std::string& leader_purse, const std::string& month_closed) {
  const WebSettings settings = LoadWebSettings(store);
  if (settings.Dir.empty()) return;

  WebHistory history = ReadHistory(store);
  bool any_run = false;
  for (int r = 1; r <= RaceCountConst; ++r) {
    if (results[r][1].FinishHorse == 0) continue;
    any_run = true;
    for (int p = 1; p <= GateCount; ++p)
      if (results[r][p].FinishHorse != 0)
        AddFinish(history, results[r][p].FinishHorse, run.NextRaceDay, p);
  }
  if (any_run) AddRaceDay(history, run.NextRaceDay, Leaders(records));
  if (!month_closed.empty()) AddMonth(history, month_closed, run.NextRaceDay);
  SaveHistory(store, history);

  WebPageData d = SiteLook(store);
  d.leader_name = leader_name;
  d.leader_purse = leader_purse;
  d.book = &book;
  d.run = &run;
  d.results = results;
  d.records = records;
  d.history = &history;
  d.month_closed = month_closed;
  const std::optional<std::string> style = SuppliedText(store, kWebStyleFile);
  d.style_sheet = style.has_value();
  d.league_page = HasLeaguePage(store, settings.Dir);

  const auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = Joined(settings.Dir, name);
    try {
      store.files.WriteWholeThroughLink(path, text);
    } catch (const GameError& e) {
      throw PageNotWritten{path, e.number()};
    }
  };
  try {
    if (style) write("trotvane.css", *style);
    RenderWebPages(d, write);
    // A field that shrank (a month end) leaves pages of the old one.
    const int pages = StandingsPageCount(static_cast<int>(records.size() / PlayerRecordSize));
    for (int p = pages + 1;; ++p) {
      const std::string path = Joined(settings.Dir, StandingsPageName(p));
      if (!store.files.Exists(path)) break;
      store.files.Remove(path, false);
    }
  } catch (const PageNotWritten& e) {
    NoteNotWritten(store, e);
  } catch (const GameError& e) {
    LogNotice(store, "Web page not removed in " + settings.Dir + ": " + ErrorText(e.number()) +
                         " error #" + std::to_string(e.number()));
  }
}

void ForgetWebMonth(GameStore& store) {
  if (LoadWebSettings(store).Dir.empty()) return;
  WebHistory h = ReadHistory(store);
  h.days.clear();
  SaveHistory(store, h);
}

}  // namespace tv
