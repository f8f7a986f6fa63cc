// The level-of-theory parser and its display form. The back ends call them with fixed-length,
// blank-padded fields: a length of 0 means a NUL-terminated text, a positive length a field of
// that many characters (read up to it; written padded with blanks, no terminator).
#pragma once

namespace qv::keywords {

// Flags of a level of theory.
inline constexpr int kLevelQuantum = 1;       // absent for mechanics
inline constexpr int kLevelCorrelated = 2;    // the archive holds a second energy
inline constexpr int kLevelSemiEmpirical = 4 | 8 | 16;
inline constexpr int kLevelMechanics = 8;     // alone
inline constexpr int kLevelLav = 16;          // a basis beginning "LAV"
inline constexpr int kLevelLacv = 32;         // a basis beginning "LACV"
inline constexpr int kLevelNumericalBasis = 256;  // "DN " or "DN*"

// Splits a level ("UMP2", "ROHF", "CIS(D)", "CIS;3") into its reference ("RO", "R", "U"; empty
// when implied, as a text), method and the text in parentheses, and sets the flags. Any output may
// be null.
void splitLevel(const char* level, const char* basis, char* reference, char* method, char* extra, int* flags,
                int levelLen, int basisLen, int referenceLen, int methodLen, int extraLen);

// The display text: "B3LYP/6-31G*", the basis alone for HF and mechanics, "G3" for the recipes,
// "QM?" when there is nothing. With outLen 0, out needs 64 bytes. Answers the text's length.
int levelDisplayText(const char* level, const char* basis, char* out, int levelLen, int basisLen, int outLen);

}  // namespace qv::keywords
