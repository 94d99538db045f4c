/*
 * Maps error numbers to fixed texts for reports. The named constants in errors.h all have a case
 * here, so a new one needs its text added by hand or it reads as the default.
 */
#include "base/errors.h"

namespace tv {

std::string ErrorText(int number) {
  switch (number) {
    case 5:
      return "Illegal function call";
    case 7:
      return "Out of memory";
    case 9:
      return "Subscript out of range";
    case 11:
      return "Division by zero";
    // 14 and 55 have a text but no named constant in errors.h.
    case 14:
      return "Out of string space";
    case 24:
      return "Device timeout (possible carrier lost)";
    case 25:
      return "Device fault";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 55:
      return "File already open";
    case 57:
      return "Device I/O";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 64:
      return "Invalid characters in file name";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 69:
      return "Communication buffer overflow";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk media bad";
    case 74:
      return "Rename across disks";
    case 75:
      return "Path given without filename";
    case 76:
      return "Path not found";
    // A race day fills 3 races of 5 gates with different horses, so it needs 15.
    case 153:
      return "Not enough horses to fill races";
    case 154:
      return "Fossil not found";
    case 155:
      return "Carrier lost";
    // An unlisted number still gives a usable text, so callers need no check beforehand.
    default:
      return "Untrapped";
  }
}

}  // namespace tv
