// The reaction-template database: a block-allocated file whose in-use blocks each hold one
// template (name, transition code, atoms, bonds, reaction arrows), little-endian. Records are
// checked against their payload before use; a bad one is skipped with a message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qv/toolkit/cmol.h"

namespace qv::reactions {

// The payload bytes of a record (name and code 0-terminated, code counted without its 0).
std::uint32_t recordSize(const char* name, const int* code, const toolkit::C_mol* mol);
// Writes the record in a block of exactly its size; takes over the name (free()). 1 or 0.
int writeDB(std::FILE* file, char* name, const int* code, const toolkit::C_mol* mol);
int insertDB(const char* path, char* name, const int* code, const toolkit::C_mol* mol);
int removeDB(const char* path, int index);
// The next in-use record from the stream's position that carries the code (0-terminated) or the
// name; null at the end. The stream is left at the block after the record returned.
toolkit::C_mol* readDB(std::FILE* file, const char* name, const int* code);
// Every template with the code, in file order, into a caller-owned array (grown by 100).
int filterDB(const char* path, const int* code, toolkit::C_mol*** list);
// The earlier reader: the name of the next matching record (a copy), the molecule into out.
char* OLDreadDB(std::FILE* file, const char* name, const int* code, toolkit::C_mol** out);
int OLDfilterDB(const char* path, const int* code, toolkit::C_mol*** list);
// The names of all in-use records (caller frees each and the array).
int listDB(const char* path, char*** names);
// Creates an empty database (a 0-byte file) when there is none; 1 when the file exists after.
int createDBIfMissing(const char* path);
}  // namespace qv::reactions
