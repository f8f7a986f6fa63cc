// Line reading and word patterns used by every reader of molecule, list and sheet files:
// gFGETS (LF, CR, CR-LF and form feed all end a line; the stored line ends in one LF), gFTELL and
// tokcmp ("|"-separated patterns with "?" and "*").
#pragma once

#include <sys/types.h>

#include <cstdio>

// Reads one line into buffer (capacity bytes). A line that ends within capacity - 2 characters
// is stored with a single final line feed; a longer line comes in pieces of capacity - 2
// characters without one. Returns buffer, or nullptr (empty buffer) at end of file with nothing
// read.
char* gFGETS(char* buffer, int capacity, FILE* stream);

// The stream's current position (64-bit).
off_t gFTELL(FILE* stream);

// 1 when word matches one of the "|"-separated alternatives of pattern, else 0. "?" matches any one
// character, "*" the rest of the word when at least one character is left; an upper-case pattern
// letter also matches its lower-case letter.
int tokcmp(const char* pattern, const char* word);
