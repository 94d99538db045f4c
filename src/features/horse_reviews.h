// The race choice that the features share, in its two halves: the betting
// window waits on it again without redrawing.
#pragma once

#include <string>

namespace tv {

struct CallerLine;
struct RaceBook;
struct HorseRecord;
struct JockeyRecord;

// Draws the three races and the quit item.
void DrawRaceMenu(CallerLine& line);
// Waits for 1, 2, 3 (the race) or Q (0); other keys are passed over.
int ReadRaceChoice(CallerLine& line);

// The horse or jockey of an index; an index outside the table gives an
// empty record, so a damaged set-up file cannot read past the tables.
const HorseRecord& HorseOf(const RaceBook& book, int index);
const JockeyRecord& JockeyOf(const RaceBook& book, int index);

// The phrases of a review page.
std::string SpeedPhrase(int speed);
std::string WeatherPhrase(int preference);
std::string SkillPhrase(int skill);

}  // namespace tv
