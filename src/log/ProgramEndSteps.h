#pragma once

namespace kvt {

// Gives the program's end its steps that lie above the ground: the end line "Programmende" in the
// event log and the closing of every connection to the station database. Called first thing at
// start; calling it again changes nothing.
void installProgramEndSteps();

} // namespace kvt
