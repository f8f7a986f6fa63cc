// What a step sent to an engine this installation lacks asked for, in words a user reads: the
// method and the kind of job of its keyword lines.
#pragma once

#include <string>
#include <vector>

namespace qv::standin {

// "B3LYP single points", "HF frequencies": the method word and the job kind of the keyword lines;
// engine (the engine's own description, "Density functional calculations") when no method word
// stands there. lines: the deck.
std::string standinRequest(const std::string& engine, const std::vector<std::string>& lines);

}  // namespace qv::standin
