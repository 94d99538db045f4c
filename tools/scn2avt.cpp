// scn2avt: makes the AVATAR screen file of a pair from its ANSI art.
//   scn2avt tvlogo.scn tvlogo.avt
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "door/screen_convert.h"

// Exit status is 2 for a wrong argument count and 1 when reading, converting or writing fails.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: scn2avt <input.scn> <output.avt>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "scn2avt: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream scn;
  // An empty input sets failbit on scn, not on in; str() then still gives an empty string to
  // convert.
  scn << in.rdbuf();
  std::string avt;
  try {
    avt = tv::ConvertScnToAvt(scn.str());
  } catch (const tv::ScreenConvertError& e) {
    std::cerr << "scn2avt: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  // Opened only after the conversion succeeds, because trunc empties an existing file at once.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(avt.data(), static_cast<std::streamsize>(avt.size()));
  // Closing flushes the buffer, so the one test below catches a failed open, write or flush.
  out.close();
  if (!out) {
    std::cerr << "scn2avt: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
