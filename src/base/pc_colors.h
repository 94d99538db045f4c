// The PC's eight colour numbers in ANSI's order: the PC counts blue, green,
// red (1, 2, 4) where ANSI counts red, green, blue (1, 2, 4).
#pragma once

namespace tv {

inline constexpr int kAnsiColorDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI digit of PC colour `pc` (its low three bits) as a character.
// The table swaps 1 with 4 and 3 with 6, so it is its own inverse: it also
// gives the PC colour of an ANSI digit.
inline constexpr int PcColorOfAnsiDigit(int digit) { return kAnsiColorDigit[digit & 7]; }

inline char AnsiColorDigitChar(int pc) { return static_cast<char>('0' + kAnsiColorDigit[pc & 7]); }

}  // namespace tv
