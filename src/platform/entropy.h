// Unpredictable numbers from the operating system, for seeding the draws
// that decide races: nobody who knows the program and the date can know
// the results before betting.
#pragma once

#include <cstdint>

namespace tv {

// 32 bits from getrandom(2).
uint32_t EntropySeed();

}  // namespace tv
