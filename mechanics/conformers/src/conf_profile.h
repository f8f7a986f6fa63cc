// Energy profiles over dynamic constraints (method 3): the order of the points, the constrained
// minimisation at each, the table and the extrema.
#pragma once

#include <string>
#include <vector>

#include "conf_job.h"
#include "conf_mechanics.h"

namespace qv::conformers {

// The step counters of every constraint at every point, in the order walked: SEQ (0) drives the
// constraints one after another, GRID (1) walks two axes serpentine, TOGETHER (2) moves all at
// once. An empty result with `error` set when the steps do not fit the method.
// GRID with more than two constraints takes them, when ignoreWarn allows it, in two groups of
// equal steps (gridGroups) that move together as its two axes.
std::vector<std::vector<int>> profileSchedule(const std::vector<int>& steps, int method, std::string& error,
                                              bool ignoreWarn = false);
// Group numbers from 1: the first constraint not yet grouped opens a group and takes every later
// one with the same steps.
std::vector<int> gridGroups(const std::vector<int>& steps);
// The lowest point m and the last local maximum t (0 when none; a flat run of three counts at
// its middle), 0-based.
void profileExtrema(const std::vector<double>& energies, int& minimum, int& maximum);
// Runs the profile; 1, or kConfFailed after the message (status 1).
// With the extremum variant (SDYNCON), `chosen` gets the maximum's point, else the minimum's
// (geometry and energy) for the caller to keep.
int runEnergyProfile(ConfJob& job, ConfMechanics& mech, std::string& failure,
                     std::vector<double>* chosen = nullptr, double* chosenEnergy = nullptr);

// The extremum of a profile run as sub-jobs: prints the point's output, copies its regular files
// but input and output into the job directory and removes the other points' directories.
void extractPoint(const ConfJob& job, int chosen, int points);

}  // namespace qv::conformers
