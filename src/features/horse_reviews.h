// The race choice that the features share, in its two halves: the betting
// window waits on it again without redrawing.
#pragma once

#include <string>

namespace tv {

class CallerLine;
struct RaceBook;

// Draws the three races and the quit item.
void DrawRaceMenu(CallerLine& line);
// Waits for 1, 2, 3 (the race) or Q (0); other keys are passed over.
int ReadRaceChoice(CallerLine& line);

// The phrases of a review page.
std::string SpeedPhrase(int speed);
std::string WeatherPhrase(int preference);
std::string SkillPhrase(int skill);

}  // namespace tv
