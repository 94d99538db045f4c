// The league's packets: what one board tells the others, signed by its
// sender (docs/league.md describes the format byte for byte).
//
//   TVLEAGUE 1\r\n               the format and its version
//   league WESTRING\r\n          the league's name
//   from 1\r\n                   the sending board
//   to 2\r\n                     the board it is for
//   kind result\r\n              card, result, standings, league, members, request
//   serial 17\r\n                the sender's count of packets, rising
//   raceday 5\r\n                the league's race day it is about
//   length 1234\r\n              the payload's bytes
//   \r\n
//   payload
//   signature                    64 bytes, Ed25519 over all that precedes
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

inline constexpr int kPacketVersion = 1;
inline constexpr std::string_view kPacketMagic = "TVLEAGUE";
// Far above any real packet (three horse files and a card are a few KiB).
inline constexpr size_t kPacketReadLimit = size_t{4} << 20;

// members: the coordinator's list of the league's boards; request: a
// member asking for what it lacks (a result lost on the way).
enum class PacketKind { kCard, kResult, kStandings, kLeague, kMembers, kRequest };
const char* PacketKindWord(PacketKind kind);
// The kinds only the coordinator may send (cards, results, league
// standings, the member list); a member sends its own standings and its
// requests alone.
bool CoordinatorsKind(PacketKind kind);

struct PacketHeader {
  int version = kPacketVersion;
  std::string league;
  int from = 0;
  int to = 0;
  PacketKind kind = PacketKind::kCard;
  int64_t serial = 0;
  int raceday = 0;
};

struct Packet {
  PacketHeader header;
  std::string payload;
  std::string signed_bytes;  // everything the signature covers
  std::string signature;
};

// The packet's bytes, signed with `secret_key`.
std::string EncodePacket(const PacketHeader& h, std::string_view payload,
                         std::string_view secret_key);

// Why a packet's bytes cannot be read as a packet; an empty reason when
// they can. The version is told apart from damage: a newer door's packet
// is not a broken one.
struct PacketRead {
  std::optional<Packet> packet;
  std::string reason;
};
PacketRead DecodePacket(std::string_view bytes);

// Payloads are named fields, each "name length\r\n" and that many bytes;
// the names are the format's own and never name a file.
std::string EncodeFields(const std::map<std::string, std::string>& fields);
// Nothing when the bytes are not whole fields.
std::optional<std::map<std::string, std::string>> DecodeFields(std::string_view bytes);

// The 8.3 name of a packet: sender, receiver and serial in hex
// ("0102001A.TVL": board 1 to board 2, its 26th packet).
std::string PacketFileName(int from, int to, int64_t serial);
// True when `name` is such a name for board `to` (any letter case).
bool PacketNameFor(const std::string& name, int to);
// True when `name` is such a name from board `from`.
bool PacketNameFrom(const std::string& name, int from);

}  // namespace tv
