// The league's outbound: how a packet leaves this board. It is written
// whole in league/outgoing (the game directory's, on its own filesystem)
// and renamed into the outbound, so a mailer, rsync or a board reading a
// shared folder only ever sees whole packets under their own names. With
// a BSO outbound, every packet of ours waiting in the outbound is listed
// in its receiver's flow file while the node's busy flag is held; one the
// mailer kept busy is listed by the next run.
#pragma once

#include <string>
#include <vector>

#include "league/league_file.h"

namespace tv {

struct GameStore;

inline constexpr const char* kOutgoingDir = "league/outgoing";

// Writes the packet `bytes` whole in league/outgoing under `name`: from
// then on a run cut short leaves it for the next run to send.
void StageOutgoing(GameStore& store, const std::string& name, const std::string& bytes);

// Moves the packet staged under `name` into the outbound. Returns false
// when league/outgoing and the outbound are on different filesystems: the
// packet is then written in the outbound itself (still whole under its
// name, through a temporary file beside it).
bool MoveStagedOut(GameStore& store, const LeagueFile& league, const std::string& name,
                   const std::string& bytes);

struct StagedPacket {
  std::string name;
  std::string bytes;
};
// Moves into the outbound the whole packets a run cut short left in
// league/outgoing; returns them.
std::vector<StagedPacket> PutLeftoversInOutbound(GameStore& store, const LeagueFile& league);

// Where the mailer looks for the files to send to `a`: the flow file and
// its busy flag, in the BSO outbound `league.flow`.
struct FlowFiles {
  std::vector<std::string> dirs;  // made when missing: the zone's, a point's
  std::string flow;               // NNNNnnnn.flo, or NNNNnnnn.pnt/0000pppp.flo
  std::string busy;               // the same name, .bsy
};
FlowFiles FlowFilesFor(const LeagueFile& league, const FtnAddress& a);

struct FlowListing {
  int listed = 0;                // lines added to flow files
  std::vector<int> busy_boards;  // boards whose node the mailer kept busy
};
// Lists in the flow files every packet from this board in the outbound
// that its receiver's flow file does not list yet (`^`: the mailer deletes
// it once sent). A node the mailer keeps busy for half a minute is left
// for the next run. Nothing to do without a BSO outbound.
FlowListing ListForMailer(GameStore& store, const LeagueFile& league);

}  // namespace tv
