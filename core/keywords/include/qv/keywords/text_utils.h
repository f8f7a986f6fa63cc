// In-place text utilities of the set-up code. Null texts are left alone.
#pragma once

namespace qv::keywords {

// "a"-"z" to capitals (or "A"-"Z" to small letters); answer the position of the terminator.
char* upcase(char* s);
char* downcase(char* s);
// Cuts the text after its last byte above 32 taken as signed (so trailing blanks, control bytes
// and bytes above 127 go). A text with no such byte becomes empty when it begins with a blank and
// stays as it is otherwise.
void TrimSpaces(char* s);
// Ends the text at its first blank; answers the position of the new end (the old end when there
// is no blank). A null or empty text is answered as it is.
char* TermNextSpace(char* s);
// Removes every white-space character.
void eatwhite(char* s);

}  // namespace qv::keywords
