// Failures are error numbers carried by exceptions; the one error trap
// (base/trap.h, decided in app/) decides what happens to them.
#pragma once

#include <stdexcept>
#include <string>

namespace tv {

// Error numbers the code raises by name.
namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIO = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kCommBufferOverflow = 69;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaBad = 72;
inline constexpr int kRenameAcrossDisks = 74;
inline constexpr int kPathWithoutFilename = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kNotEnoughHorses = 153;
inline constexpr int kFossilNotFound = 154;
inline constexpr int kCarrierLost = 155;
}  // namespace err

// The text of an error number ("Untrapped" for numbers outside the table).
std::string ErrorText(int number);

// A failure with the game's error number. `detail` is for developers only
// (never shown to callers); the trap names the error by its number.
class GameError : public std::runtime_error {
 public:
  explicit GameError(int number, const std::string& detail = {})
      : std::runtime_error(detail.empty() ? "error " + std::to_string(number) : detail),
        number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

[[noreturn]] inline void Raise(int number, const std::string& detail = {}) {
  throw GameError(number, detail);
}

// Thrown to leave the visit (quit, time up, fatal error, usage text).
// Only main catches it; it runs the closing steps there.
struct EndVisit {};

// Thrown by the key wait when the visit must end with the farewell: the
// caller's minutes are spent (after the time-up message), the caller was
// idle too long, or the BBS ends the door. The visit says its farewell,
// then ends (EndVisit).
struct EndWithFarewell {};

// Thrown when a failure happens inside the error trap itself: the process
// stops at once, without the closing steps.
struct AbortProcess {
  int number;
};

}  // namespace tv
