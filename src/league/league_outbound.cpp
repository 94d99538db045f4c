/*
 * Moves finished packets out of a staging folder and tells the mailer about them. StageOutgoing
 * writes a packet down first, MoveStagedOut then takes it to the outbound, and
 * PutLeftoversInOutbound does the same for packets still staged from an earlier run. ListForMailer
 * works from what lies in the outbound, not from what this run sent, so anything missed before is
 * picked up again. FlowFilesFor works out the paths, and AddLines changes a flow file only while
 * it holds that node's busy flag.
 */
#include "league/league_outbound.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "base/errors.h"
#include "data/game_store.h"
#include "league/league_packet.h"

namespace tv {

namespace {

// With an empty `dir` the name stays relative, instead of becoming a path from the root.
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void MakeOutgoing(GameStore& store) {
  store.WithFile(kOutgoingDir, [&] {
    // The parent folder has to be made before the one inside it.
    store.files.MakeDirectory(kLeagueDir);
    store.files.MakeDirectory(kOutgoingDir);
  });
}

// The rename into the outbound; false when the two folders are on
// different filesystems (the rename cannot be done there).
bool RenameInto(GameStore& store, const std::string& from, const std::string& to) {
  bool moved = true;
  store.WithFile(to, [&] {
    try {
      store.files.Rename(from, to);
    } catch (const GameError& e) {
      // Only a rename across filesystems is answered with false, for MoveOut to write the file
      // instead; any other error goes on to the caller.
      if (e.number() != err::kRenameAcrossDisks) throw;
      moved = false;
    }
  });
  return moved;
}

bool MoveOut(GameStore& store, const LeagueFile& league, const std::string& name,
             const std::string& bytes) {
  const std::string staged = Join(kOutgoingDir, name);
  const std::string to = Join(league.outbound, name);
  if (RenameInto(store, staged, to)) return true;
  store.WithFile(to, [&] {
    // Written before the staged copy is removed. A run cut short between the two leaves the packet
    // in both places, and the next run moves it again under the same name; the other order could
    // lose it.
    store.files.WriteWhole(to, bytes);
    store.files.Remove(staged);
  });
  return false;
}

// The paths a flow file lists, without their marks: `^` delete and `#`
// truncate after sending, `~` a line the mailer has sent already.
std::set<std::string> ListedPaths(const std::string& text) {
  std::set<std::string> paths;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // One mark at most is taken off, so a line "^/out/01020003.TVL" is found again as the plain
    // path. Lines already sent count as listed too, and are not added a second time.
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
    if (!line.empty()) paths.insert(line);
  }
  return paths;
}

// Adds the lines for `paths` the flow file lacks, holding the busy flag;
// false when the mailer keeps it. The wait is the mailer's session with
// the node, which rarely lasts longer.
constexpr int kBusyTries = 30;
bool AddLines(GameStore& store, const FlowFiles& f, const std::vector<std::string>& paths,
              int& listed) {
  FileSystem& files = store.files;
  // Creating the flag is itself the test that nobody else holds it. Thirty tries have 29 waits of
  // a second between them, with none after the last.
  for (int tries = 0; !files.CreateExclusive(f.busy); ++tries) {
    if (tries + 1 >= kBusyTries) return false;
    store.clock.SleepMs(1000);
  }
  try {
    // Read only once the flag is held, so that the list compared is still the one the lines are
    // added to.
    const std::set<std::string> have =
        files.Exists(f.flow) ? ListedPaths(files.ReadAll(f.flow)) : std::set<std::string>{};
    std::string lines;
    for (const std::string& p : paths)
      if (!have.count(p)) {
        lines += "^" + p + "\n";
        ++listed;
      }
    if (!lines.empty()) files.Append(f.flow, lines);
  } catch (...) {
    // The flag must go on an error as well, or the node would look busy to the mailer and to our
    // own next run.
    files.Remove(f.busy);
    throw;
  }
  files.Remove(f.busy);
  return true;
}

}  // namespace

void StageOutgoing(GameStore& store, const std::string& name, const std::string& bytes) {
  MakeOutgoing(store);
  const std::string staged = Join(kOutgoingDir, name);
  store.WithFile(staged, [&] { store.files.WriteWhole(staged, bytes); });
}

// `bytes` must be the packet staged under `name`: they are what gets written when the rename
// cannot be done.
bool MoveStagedOut(GameStore& store, const LeagueFile& league, const std::string& name,
                   const std::string& bytes) {
  return MoveOut(store, league, name, bytes);
}

std::vector<StagedPacket> PutLeftoversInOutbound(GameStore& store, const LeagueFile& league) {
  MakeOutgoing(store);
  std::vector<std::string> names;
  store.WithFile(kOutgoingDir, [&] { names = store.files.ListFiles(kOutgoingDir); });
  std::vector<StagedPacket> moved;
  for (const std::string& name : names) {
    // Files whose names are not those of this board's packets are left where they are.
    if (!PacketNameFrom(name, league.this_board)) continue;
    const std::string staged = Join(kOutgoingDir, name);
    std::string bytes;
    // Read before the move, because the staged file is gone afterwards and the caller is given the
    // bytes.
    store.WithFile(staged, [&] { bytes = store.files.ReadAll(staged, kPacketReadLimit); });
    MoveOut(store, league, name, bytes);
    moved.push_back({name, std::move(bytes)});
  }
  return moved;
}

// With `flow` "/bso" and flow zone 2, the address 2:5020/1 gives "/bso/139c0001.flo", 5020 being
// 139c in hex. Point 3 of that node gives "/bso/139c0001.pnt/00000003.flo", and a node in zone 3
// has its files under "/bso.003". `dirs` runs from parent to child, the order in which they must
// be made.
FlowFiles FlowFilesFor(const LeagueFile& league, const FtnAddress& a) {
  FlowFiles f;
  std::string dir = league.flow;
  if (a.zone != league.flow_zone) {
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%03x", static_cast<unsigned>(a.zone));
    dir += ext;
  }
  f.dirs.push_back(dir);
  char node[24];
  std::snprintf(node, sizeof node, "%04x%04x", static_cast<unsigned>(a.net),
                static_cast<unsigned>(a.node));
  std::string base = Join(dir, node);
  if (a.point != 0) {
    // A point's flow file and its busy flag are in the node's .pnt folder.
    char point[16];
    std::snprintf(point, sizeof point, "0000%04x", static_cast<unsigned>(a.point));
    f.dirs.push_back(base + ".pnt");
    base = Join(f.dirs.back(), point);
  }
  f.flow = base + ".flo";
  f.busy = base + ".bsy";
  return f;
}

FlowListing ListForMailer(GameStore& store, const LeagueFile& league) {
  FlowListing out;
  if (league.flow.empty()) return out;
  std::vector<std::string> names;
  store.WithFile(league.outbound, [&] { names = store.files.ListFiles(league.outbound); });
  std::map<int, std::vector<std::string>> waiting;  // receiver, paths
  for (const LeagueBoard& b : league.boards)
    for (const std::string& name : names)
      if (b.number != league.this_board && PacketNameFor(name, b.number) &&
          PacketNameFrom(name, league.this_board))
        waiting[b.number].push_back(Join(league.outbound, name));
  for (const auto& entry : waiting) {
    // The board is sure to be found, since the keys of `waiting` come from the same list.
    const FlowFiles f = FlowFilesFor(league, league.Board(entry.first)->ftn);
    bool added = false;
    store.WithFile(f.flow, [&] {
      // The folders come first, because the busy flag is created inside them.
      for (const std::string& dir : f.dirs) store.files.MakeDirectory(dir);
      added = AddLines(store, f, entry.second, out.listed);
    });
    // A busy node does not stop the others. Its packets stay in the outbound, where the next run
    // finds them still unlisted.
    if (!added) out.busy_boards.push_back(entry.first);
  }
  return out;
}

}  // namespace tv
