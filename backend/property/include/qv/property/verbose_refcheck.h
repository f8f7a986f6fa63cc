// Services on files of the job directory: shortening the verbose output, and checking results
// against the reference values of a cell file.
#pragma once

#include <cstdint>
#include <string>

namespace qv::inline property {

// Keeps the head and the latest lines of the verbose file (the path given, or VOUT), with a marker
// between; the shortened file replaces the old one by rename. Records PRUNE_VERBOSE. Returns true
// when lines were dropped.
bool pruneverbose(std::int32_t keep, std::int32_t printLevel, const std::string& path = {});

// Splits "name=value" (quotes and blanks as the cell file writes them); 0, or 2 without "=".
int parsecellline(const std::string& line, std::string& name, std::string& value);

// Compares the job energy (kcal/mol) with the cell file's reference (path given, or CELL); records
// TEST_PROPS_PASS and TEST_PROPS_FAIL; a failure with code % 10 >= 2 stops with status 77.
// Formula checks need the formula evaluator, which is not in this build: they are listed as such.
void refcheck(std::int32_t code, double energyKcal, const std::string& path = {});

}  // namespace qv::inline property
