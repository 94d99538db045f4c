#include "raceday/race_day_pass.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "data/game_store.h"
#include "raceday/race_day_work.h"

namespace tv {

namespace {

constexpr const char* kFinalListing = "tvfinal.txt";
constexpr size_t kTopPlayers = 15;  // the Top Fifteen

std::string_view RecordIn(std::string_view records, size_t at) {
  return records.substr(at, PlayerRecordSize);
}

// The record `n` (from 1) read alone, as the game reads it: zero bytes past
// the end.
std::string RecordAlone(GameStore& store, int n) {
  std::string rec = store.files.ReadAt(kPlayerFile, static_cast<int64_t>(n - 1) * PlayerRecordSize,
                                       PlayerRecordSize);
  rec.resize(PlayerRecordSize, '\0');
  return rec;
}

// Whether the sign-in's record number still holds the caller (a month end
// run meanwhile moves the records).
bool StillThere(GameStore& store, const PlayerFileState& file, const std::string& field,
                int known) {
  return file.exists && known >= 1 && known <= file.count &&
         RecordName(RecordAlone(store, known)) == field;
}

// Offered in record order, the best `kTopPlayers` kept: worth from high to
// low, ties in record order.
void OfferTop(std::vector<StandingEntry>& top, int32_t worth, std::string_view name) {
  if (top.size() == kTopPlayers && worth <= top.back().Worth) return;
  const auto at =
      std::find_if(top.begin(), top.end(), [&](const StandingEntry& e) { return worth > e.Worth; });
  top.insert(at, StandingEntry{std::string(name), worth});
  if (top.size() > kTopPlayers) top.pop_back();
}

PlayerRecord NewCallerRecord(const std::string& name) {
  PlayerRecord p;
  p.Name = NameField(name);
  p.ActiveFlag = 1;
  return p;
}

}  // namespace

RaceDayPass::RaceDayPass(GameStore& store, RaceDayPassPlan plan)
    : store_(store),
      plan_(std::move(plan)),
      field_(ExactNameField(plan_.caller_name)),
      pay_(plan_.results ? PayTableOf(*plan_.results) : PayTable{}) {}

RaceDayPass::~RaceDayPass() = default;

void RaceDayPass::Run() {
  store_.WithLock(kPlayerFile, LockMode::kExclusive, [&] {
    r_ = RaceDayPassResult{};
    before_ = after_ = LastBetFingerprint{plan_.print_kind};
    listing_.reset();
    r_.file = SettlePlayerFile(store_);
    out_ = std::make_unique<PlayerFileRewrite>(store_);
    if (plan_.work == PassWork::kPay && plan_.month_end) {
      listing_ = store_.files.BeginWhole(kFinalListing);
      listing_->Write(ListingHead(plan_.listing_date));
    }
    FindKnownCaller();
    ForEachPlayerChunk(store_, r_.file, [&](std::string& chunk, int64_t first) {
      Chunk(chunk, first);
      return false;
    });
    AppendCallerIfMissing();
    r_.print_before = before_.Value();
    if (!(plan_.work == PassWork::kPay && plan_.month_end)) r_.count_after = r_.file.count;
    r_.print_after = after_.Value();
  });
}

void RaceDayPass::FindKnownCaller() {
  target_ = 0;
  search_ = false;
  // A month end finds the caller by name as it closes every record.
  if (!plan_.signed_in || (plan_.work == PassWork::kPay && plan_.month_end)) return;
  if (StillThere(store_, r_.file, field_, plan_.known)) {
    target_ = plan_.known;
  } else {
    search_ = true;
  }
}

void RaceDayPass::Chunk(std::string& chunk, int64_t first) {
  const bool closing = plan_.work == PassWork::kPay && plan_.month_end;
  size_t kept = 0;
  for (size_t at = 0; at + PlayerRecordSize <= chunk.size(); at += PlayerRecordSize) {
    before_.Add(RecordIn(chunk, at));
    if (plan_.work == PassWork::kPay) {
      PayRecordAt(pay_, chunk, at, scratch_);
    } else {
      DecodeMoneyInto(RecordIn(chunk, at), scratch_);
      if (RefundBets(scratch_)) {
        EncodeMoneyAt(chunk, at, scratch_);
        r_.refunded = true;
      }
    }
    if (plan_.work == PassWork::kPay) Gather(RecordIn(chunk, at));
    if (closing) {
      CloseMonth(chunk, at, kept);
    } else {
      after_.Add(RecordIn(chunk, at));
      Place(chunk, at, first + static_cast<int64_t>(at / PlayerRecordSize));
    }
  }
  const size_t out = closing ? kept * PlayerRecordSize : chunk.size();
  out_->Write(std::string_view(chunk).substr(0, out));
  r_.written += static_cast<int64_t>(out / PlayerRecordSize);
  if (listing_) {
    listing_->Write(listing_text_);
    listing_text_.clear();
  }
}

// What the journal, the bulletins and the web pages take from a paid
// record.
void RaceDayPass::Gather(std::string_view rec) {
  if (RecordActive(rec)) ++r_.active;
  OfferTop(r_.top, RecordPurse(rec), RecordName(rec));
  if (plan_.keep_paid) r_.paid.append(rec);
}

// The month end on one paid record: listed, and kept (moved to `kept`, the
// chunk's next place) when it bet on the closing race day or is the
// caller's; the caller's first record is the one the caller plays on.
void RaceDayPass::CloseMonth(std::string& chunk, size_t at, size_t& kept) {
  const std::string_view rec = RecordIn(chunk, at);
  AppendListingLine(listing_text_, rec);
  const bool is_caller = plan_.signed_in && RecordName(rec) == field_;
  if (!is_caller && !BetOnLastRaceDay(rec)) return;
  after_.Add(rec);
  ++r_.count_after;
  // Moved forward and reset in place: the texts stay as they are.
  const size_t to = kept * PlayerRecordSize;
  if (to != at) std::copy_n(chunk.data() + at, PlayerRecordSize, chunk.data() + to);
  ++kept;
  DecodeMoneyInto(RecordIn(chunk, to), scratch_);
  StartNewMonth(scratch_);
  if (is_caller && r_.caller_at == 0) {
    scratch_.ActiveFlag = 1;
    r_.caller_at = static_cast<int>(r_.written + static_cast<int64_t>(kept));
    DecodePlayerInto(RecordIn(chunk, to), r_.caller);
    StartNewMonth(r_.caller);
    r_.caller.ActiveFlag = 1;
  }
  EncodeNumbersAt(chunk, to, scratch_);
}

// The caller's record, where the sign-in found it or first by name, marked
// active.
void RaceDayPass::Place(std::string& chunk, size_t at, int64_t n) {
  if (r_.caller_at != 0) return;
  const bool here = n == target_ || (search_ && RecordName(RecordIn(chunk, at)) == field_);
  if (!here) return;
  DecodePlayerInto(RecordIn(chunk, at), r_.caller);
  r_.caller_changed = r_.caller.ActiveFlag != 1;
  r_.caller.ActiveFlag = 1;
  if (r_.caller_changed) EncodePlayerAt(chunk, at, r_.caller);
  r_.caller_at = static_cast<int>(n);
}

void RaceDayPass::AppendCallerIfMissing() {
  if (!plan_.signed_in || r_.caller_at != 0) return;
  r_.caller = NewCallerRecord(plan_.caller_name);
  r_.caller_changed = r_.caller_new = true;
  out_->Write(EncodePlayer(r_.caller));
  ++r_.written;
  r_.caller_at = static_cast<int>(r_.written);
}

void RaceDayPass::CommitListing() {
  if (!listing_) return;
  store_.WithFile(kFinalListing, [&] { listing_->Commit(); });
  listing_.reset();
}

void RaceDayPass::CommitPlayers() {
  store_.WithLock(kPlayerFile, LockMode::kExclusive, [&] { out_->Commit(); });
  out_.reset();
}

CallerPlace PlaceCallerInFile(GameStore& store, const PlayerFileState& file,
                              const std::string& caller_name, int known) {
  CallerPlace c;
  c.count = file.count;
  const std::string field = ExactNameField(caller_name);
  if (StillThere(store, file, field, known)) {
    c.at = known;
    DecodePlayerInto(RecordAlone(store, known), c.record);
  } else {
    ForEachPlayerChunk(store, file, [&](std::string& chunk, int64_t first) {
      const int n = FindName(chunk, caller_name);
      if (n == 0) return false;
      c.at = static_cast<int>(first) + n - 1;
      DecodePlayerInto(RecordIn(chunk, static_cast<size_t>(n - 1) * PlayerRecordSize), c.record);
      return true;
    });
  }
  if (c.at == 0) {
    c.record = NewCallerRecord(caller_name);
    c.at = static_cast<int>(++c.count);
    c.changed = true;
    return c;
  }
  c.changed = c.record.ActiveFlag != 1;
  c.record.ActiveFlag = 1;
  return c;
}

}  // namespace tv
