/*
 * Turns packets into bytes and back. EncodePacket writes a first line with the version, header
 * lines in a fixed order, a blank line, the payload and a signature over all of that; DecodePacket
 * takes the same layout apart and gives either a packet or a reason. EncodeFields and DecodeFields
 * pack named values into one string by their lengths. PacketFileName builds a name from sender,
 * receiver and serial, and PacketNameFor and PacketNameFrom read the boards back out of it.
 */
#include "league/league_packet.h"

#include <cctype>
#include <cstdio>
#include <iterator>

#include "platform/signing.h"

namespace tv {

namespace {

// The order must be that of PacketKind: PacketKindWord uses the kind as an index here, and
// ParseKind casts the index back to a kind.
constexpr const char* kKindWords[] = {"card",   "result",  "standings",
                                      "league", "members", "request"};

bool ParseNumber(std::string_view text, int64_t& out) {
  // Eighteen digits always fit an int64_t, so the sum below cannot overflow. Signs and spaces are
  // refused, leading zeros are not.
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// The next "\r\n"-ended line from `pos`; false when there is none.
bool NextLine(std::string_view bytes, size_t& pos, std::string_view& line) {
  const size_t end = bytes.find("\r\n", pos);
  if (end == std::string_view::npos) return false;
  line = bytes.substr(pos, end - pos);
  pos = end + 2;
  return true;
}

// "word value": the value when the line starts with that word.
bool Field(std::string_view line, std::string_view word, std::string_view& value) {
  // The space must follow the word at once, so "fromage 1" is no "from" field. "from " with
  // nothing after it passes with an empty value, which ParseNumber then refuses.
  if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ')
    return false;
  value = line.substr(word.size() + 1);
  return true;
}

bool NumberField(std::string_view line, std::string_view word, int64_t& out) {
  std::string_view v;
  return Field(line, word, v) && ParseNumber(v, out);
}

bool ParseKind(std::string_view word, PacketKind& kind) {
  for (int k = 0; k < static_cast<int>(std::size(kKindWords)); ++k)
    if (word == kKindWords[k]) {
      kind = static_cast<PacketKind>(k);
      return true;
    }
  return false;
}

// The header lines after the first, into `h`; the payload's length.
bool ParseHeader(std::string_view bytes, size_t& pos, PacketHeader& h, int64_t& length) {
  std::string_view line;
  std::string_view value;
  int64_t from = 0, to = 0, raceday = 0;
  // The chain stops at the first line that is missing or out of order. The comma expression stores
  // the league's name and yields true to keep the chain going. On success `pos` is at the first
  // byte of the payload; on failure `h` may be half filled and is not to be used.
  const bool ok = NextLine(bytes, pos, line) && Field(line, "league", value) &&
                  (h.league = std::string(value), true) && NextLine(bytes, pos, line) &&
                  NumberField(line, "from", from) && NextLine(bytes, pos, line) &&
                  NumberField(line, "to", to) && NextLine(bytes, pos, line) &&
                  Field(line, "kind", value) && ParseKind(value, h.kind) &&
                  NextLine(bytes, pos, line) && NumberField(line, "serial", h.serial) &&
                  NextLine(bytes, pos, line) && NumberField(line, "raceday", raceday) &&
                  NextLine(bytes, pos, line) && NumberField(line, "length", length) &&
                  NextLine(bytes, pos, line) && line.empty();
  // Checked while the values are still 64 bits wide, so the casts below lose nothing.
  if (!ok || from > 255 || to > 255 || raceday > 1'000'000'000) return false;
  h.from = static_cast<int>(from);
  h.to = static_cast<int>(to);
  h.raceday = static_cast<int>(raceday);
  return true;
}

}  // namespace

const char* PacketKindWord(PacketKind kind) { return kKindWords[static_cast<int>(kind)]; }

// Names the exceptions, so a kind added later counts as the coordinator's unless it is listed
// here.
bool CoordinatorsKind(PacketKind kind) {
  return kind != PacketKind::kStandings && kind != PacketKind::kRequest;
}

std::string EncodePacket(const PacketHeader& h, std::string_view payload,
                         std::string_view secret_key) {
  std::string out = std::string(kPacketMagic) + " " + std::to_string(h.version) + "\r\n";
  out += "league " + h.league + "\r\n";
  out += "from " + std::to_string(h.from) + "\r\n";
  out += "to " + std::to_string(h.to) + "\r\n";
  out += std::string("kind ") + PacketKindWord(h.kind) + "\r\n";
  out += "serial " + std::to_string(h.serial) + "\r\n";
  out += "raceday " + std::to_string(h.raceday) + "\r\n";
  out += "length " + std::to_string(payload.size()) + "\r\n\r\n";
  out += payload;
  // The signature is made from `out` before it is appended, so it covers the header and the
  // payload but not itself.
  out += SignMessage(out, secret_key);
  return out;
}

// Checks the form only. The signature is not verified here: `signed_bytes` and `signature` are
// handed over for the caller to do it.
PacketRead DecodePacket(std::string_view bytes) {
  PacketRead r;
  size_t pos = 0;
  std::string_view line;
  std::string_view version;
  if (!NextLine(bytes, pos, line) || !Field(line, kPacketMagic, version)) {
    r.reason = "not a league packet";
    return r;
  }
  Packet p;
  int64_t v = 0;
  // The version is looked at before the rest of the header, so a packet of another version is
  // reported as such and not as damaged.
  if (!ParseNumber(version, v) || v != kPacketVersion) {
    r.reason = "version " + std::string(version) + " is not read here";
    return r;
  }
  int64_t length = 0;
  // The size must match exactly; one byte missing or one too many makes the packet damaged. This
  // also keeps the three cuts below within `bytes`.
  if (!ParseHeader(bytes, pos, p.header, length) ||
      bytes.size() != pos + static_cast<size_t>(length) + kSignatureBytes) {
    r.reason = "damaged";
    return r;
  }
  p.payload = std::string(bytes.substr(pos, static_cast<size_t>(length)));
  p.signed_bytes = std::string(bytes.substr(0, pos + static_cast<size_t>(length)));
  p.signature = std::string(bytes.substr(pos + static_cast<size_t>(length)));
  r.packet = std::move(p);
  return r;
}

// The field "a" with the value "hi" becomes "a 2\r\nhi", and the next field follows directly.
// Values may hold any bytes, line ends included, but a name must not be empty or contain a space
// or a line end.
std::string EncodeFields(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [name, value] : fields)
    out += name + " " + std::to_string(value.size()) + "\r\n" + value;
  return out;
}

std::optional<std::map<std::string, std::string>> DecodeFields(std::string_view bytes) {
  std::map<std::string, std::string> fields;
  size_t pos = 0;
  while (pos < bytes.size()) {
    std::string_view line;
    if (!NextLine(bytes, pos, line)) return std::nullopt;
    const size_t space = line.find(' ');
    int64_t length = 0;
    // `pos` is already past the line, so the length is compared with what really remains. The
    // space test comes first because `substr` needs a valid position.
    if (space == std::string_view::npos || space == 0 ||
        !ParseNumber(line.substr(space + 1), length) ||
        static_cast<size_t>(length) > bytes.size() - pos)
      return std::nullopt;
    // A name that comes twice keeps its last value.
    fields[std::string(line.substr(0, space))] =
        std::string(bytes.substr(pos, static_cast<size_t>(length)));
    pos += static_cast<size_t>(length);
  }
  return fields;
}

// Board 1 to board 2 with serial 70000 gives "01021170.TVL". Only the low 16 bits of the serial
// are used, so serials 65536 apart share a name.
std::string PacketFileName(int from, int to, int64_t serial) {
  char name[16];
  std::snprintf(name, sizeof name, "%02X%02X%04X.TVL", static_cast<unsigned>(from & 0xFF),
                static_cast<unsigned>(to & 0xFF), static_cast<unsigned>(serial & 0xFFFF));
  return name;
}

namespace {

// The board at `at` (0: the sender, 2: the receiver) of a packet's name;
// -1 when the name is none.
int BoardInName(const std::string& name, size_t at) {
  // Exactly the shape PacketFileName writes, though in either case: "0A0F0001.tvl" gives 10 as the
  // sender and 15 as the receiver. All eight digits are checked before `stoi`, which would throw
  // on a pair that does not begin with one.
  if (name.size() != 12 || name[8] != '.') return -1;
  for (size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return -1;
  std::string ext = name.substr(9);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext != "TVL") return -1;
  return std::stoi(name.substr(at, 2), nullptr, 16);
}

}  // namespace

bool PacketNameFor(const std::string& name, int to) { return BoardInName(name, 2) == to; }

bool PacketNameFrom(const std::string& name, int from) { return BoardInName(name, 0) == from; }

}  // namespace tv
