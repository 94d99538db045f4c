// Makes the AVATAR screen file of a pair (.avt) from its ANSI art (.scn).
// The ANSI side is the one the artist draws; the AVATAR side is derived so
// that both show the same picture.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tv {

// A .scn that uses a code without an AVATAR equivalent, or a colour whose
// AVATAR byte would read as a line end.
class ScreenConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Converts line by line (a screen file is sent line by line, each line
// followed by CR LF); the result has CR LF line ends. Understood:
// ESC[2J (clear and home), ESC[H / ESC[r;cH / ESC[r;cf (position),
// ESC[...m (colour), ESC[K (clear to end of line), ESC[nA/B/C/D (moves),
// text. No byte of the result's lines is CR or LF (nor a tab or ^Z where
// it would be a parameter): positions that would need one are reached from
// a neighbour, bright blue shows as bright cyan (as in the game's own
// AVATAR colours), runs of one
// character are packed with ^Y only where the count is safe. Colours whose
// byte is a line end (bright green or bright magenta on black) cannot be
// carried and raise ScreenConvertError, as do codes without an AVATAR form.
std::string ConvertScnToAvt(std::string_view scn);

}  // namespace tv
