// The composer's inputs read from a molecule file's sections, without unpacking it: keywords,
// the keywords and property keywords of the archived results, the property input, the archive's
// status, charge, multiplicity and stored Hessian and wave function, atom counts, graphics requests.
#pragma once

#include <cstdio>
#include <string>

#include "qv/composer/cmd_list.h"

namespace qv::composer {

// 0, or the header reader's status. Sections that are absent or unreadable leave their outputs
// at their initial values.
int GetCmdListParams(std::FILE* moleculeFile, CmdListParams& params);

// Readers of one section's text (after its begin marker line). 0 or a line-reader status.
int ParseInputForCmdList(const std::string& text, CmdListParams& params, bool countAtoms);
int ParseArchiveForCmdList(const std::string& text, CmdListParams& params);
int ParseProparcForCmdList(const std::string& text, std::string& oldKeywords,
                           std::string& oldPropertyKeywords, bool& anyRecord,
                           bool& initialKeywordsFound, bool& markerFound);

// One line of a text in memory (CR, LF or CR-LF ended, the end not copied), at most size - 1
// characters; the rest of a longer line comes with the next call. 411 when size is not positive.
int Msgets(const char*& cursor, char* line, int size);

}  // namespace qv::composer
