// The property archive (PROPARC, file "proparc" of the job directory): the text form of a
// property dictionary that carries named results from step to step. The reader also takes the
// older DIPOLE, CHELP, NPA, MULLIKEN and VIBFREQ blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/io/prop_dict.h"

namespace qv::io {

void writeprop2file(std::FILE* stream, const PropEntry* entry);
// Header lines and every entry; to PROPARC (replaced whole) when stream is null. count: records
// written, or -2 when the file cannot be created.
void writePropArc(const PropEntry* dict, std::FILE* stream, std::int32_t* count);
// The global dictionary to PROPARC when it holds entries and something was added since start.
void finishPropertyArchive(std::int32_t* count);
// Reads records up to the end or a line beginning with stopText (consumed); the entries go in
// front of those already in the dictionary, in file order. 0, 1 after a warning, 8 when an entry
// could not be allocated.
int parsePropArc(std::FILE* stream, PropDict* dict, std::int32_t* count, const char* stopText);
int initPropArc(std::FILE* stream, PropDict* dict, std::int32_t* count, const char* stopText);
// Loads PROPARC into the global dictionary once (count -1 when it already holds entries).
void loadPropertyArchive(std::int32_t* count);
// Numbers on the lines that follow (up to 14 a line) up to a blank line or one beginning with a
// letter; the stream position is kept.
std::int32_t guessAtByAtomCnt(std::FILE* stream);

}  // namespace qv::io
