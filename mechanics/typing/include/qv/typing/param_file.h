// The MMFF94 parameter file: its section index, the per-type property rows read from its type
// sections (DEF, PROP, VDW, PBCI), the general and hydrogen rules it adds, and the X types made
// for atoms no rule fits. The tables belong to their caller: nothing here is process-wide.
#pragma once

#include "qv/typing/rule_tables.h"
#include "qv/typing/type_rules.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::params {
struct StretchTables;
struct AngleTorsionTables;
}

namespace qv::typing {

inline constexpr int kSectionKinds = 16;
inline constexpr int kSectionsPerKind = 4;
inline constexpr int kMaxMerckTypes = 300;  // type numbers 0..299
inline constexpr std::int32_t kTypeIndexSpan = 200;  // types the section indexes are laid out for
// Section kinds of the MMFF94 file. The AMBER and CHARMM files index their sections by the same
// numbers (under their own section names); AMBER's VDW-RENAME records have a kind of their own.
enum SectionKind : int {
  SEC_SYMB = 1, SEC_HDEF, SEC_AROM, SEC_DEF, SEC_PROP, SEC_BOND, SEC_BNDK, SEC_ANG, SEC_STBN, SEC_DFSB, SEC_OOP,
  SEC_TOR, SEC_VDW, SEC_CHG, SEC_PBCI, SEC_SOLVENT, SEC_VDWALIAS
};

struct BuiltTermRows;

// A parameter file is read into memory once and indexed; its section readers then start a cursor
// at their section's offset (no file stays open between them).
struct ParamFile {
  std::shared_ptr<const std::string> text;                   // the whole file while its sections are read
  long positions[kSectionKinds + 1][kSectionsPerKind] = {};  // offsets just past each $BEGIN line
  std::int32_t sectionCount[kSectionKinds + 1] = {};
  std::int32_t lineCount[kSectionKinds + 1] = {};  // [0]: lines outside any section
  std::int32_t loadState = 0;                      // 0 not loaded, 1 loading, 2 loaded
  bool plainLineEnds = false;                      // the text ends its lines with LF only
  // The term rows the build read from this very file (the shipped one): the section readers take
  // them and the file is not read (no text). Null: read it.
  const BuiltTermRows* builtTerms = nullptr;
};

// Fill a section reader's tables with the build's rows, plain or with the C94S rows.
struct BuiltTermRows {
  void (*stretch)(params::StretchTables& tables, bool c94s);
  void (*angles)(params::AngleTorsionTables& tables, bool c94s);  // ANG, STBN, DFSB, OOP
  void (*torsions)(params::AngleTorsionTables& tables, bool c94s);
};

struct TypeProps {
  std::int32_t eq[4] = {};  // equivalence types, levels 2..5
  std::int32_t eqSpare = 0;
  std::int32_t atomicNumber = 0, crd = 0, val = 0, pilp = 0, mltb = 0, arom = 0, linear = 0, sbmb = 0;
  std::int32_t chargeCode = 0;  // 0, 1 '+', -1 '-', -33 '*'
  double formalCharge = 0;      // 100 or more: computed from the environment
  double alpha = 0, N = 0, A = 0, G = 0;
  char donorAcceptor = 0;
  double pbci = 0, fcadj = 0;
  std::int32_t xValue = 0;
  double work = 0;
  bool operator==(const TypeProps&) const = default;
};

struct BuiltTypeSections;

// The MMFF94 file's index and per-type rows, read once by their owner and handed to the typers
// and term builders. The X types made for atoms no rule fits take the rows past the file's types,
// so a run's later molecules keep the numbers its earlier ones were given.
struct MmffTypeTable {
  MmffRuleTables rules = builtInMmffRules();  // with the file's rules and the X types added
  ParamFile file;
  std::vector<TypeProps> props = std::vector<TypeProps>(static_cast<std::size_t>(kMaxMerckTypes) + 1);
  std::int32_t lastType = 0;        // highest type so far, X types included
  std::int32_t lastTypeInFile = 0;  // highest type the file defines
  // The build's tables of the shipped file (null, or null from it: every load reads the file).
  const BuiltTypeSections* (*builtTables)() = nullptr;
};

// One line of at most length - 2 characters; LF, FF, CR and CR-LF end it and come back as "\n".
// Null at the end of the file when nothing was read.
char* readParamLine(char* buffer, int length, std::FILE* file);

// A place in a parameter file's text; false when the text is gone.
struct ParamCursor {
  const std::string* text = nullptr;
  std::size_t at = 0;
  bool plainEnds = false;  // the text has no CR or FF: a line ends at the next LF
  explicit operator bool() const { return text != nullptr; }
};
// The same line rules as the stream reader, from the cursor on.
char* readParamLine(char* buffer, int length, ParamCursor& in);
// The cursor at section s of a kind (just past its $BEGIN line).
ParamCursor sectionStart(const ParamFile& file, int kind, int s);
// The rest of a stream as one text (null when it cannot be read).
std::shared_ptr<const std::string> readWholeStream(std::FILE* in);
// True when the text ends its lines with LF only (no CR or FF anywhere).
bool hasPlainLineEnds(const std::string& text);

// The numbers at the front of a parameter line as sscanf reads nInts "%d" and then nReals "%lf"
// conversions (white space before each; reading stops at the first field that does not convert),
// without sscanf's cost on the thousands of rows of a file: the fields read, or -1 when the line
// ends before the first. end, when given, gets where reading stopped. (A number whose exponent
// has no digits, "1e", ends the row at the "e"; glibc's sscanf swallows the letter.)
int scanNumbers(const char* line, std::int32_t* ints, int nInts, double* reals, int nReals,
                const char** end = nullptr);

// What reading the shipped MMFF94 file gives, worked out when the program was built: the file's
// text, its section index and type rows, and its term tables (builtTerms of ParamFile).
struct BuiltTypeSections {
  std::string_view text;
  ParamFile index;  // without a text
  std::vector<TypeProps> props;
  std::int32_t lastType = 0;
};

// Opens the file of logical name MMFF94, indexes its sections and reads the type sections; when
// the file is the one built holds (the same bytes) and the tables are fresh, built's tables are
// taken instead. 0, 1 unknown solvent method, 6 file missing or a line rejected.
std::int32_t readMmffTypeSections(MmffTypeTable& table, TypeRule* generalRules, TypeRule* hydrogenRules,
                                  std::uint32_t keyFlags, std::uint32_t optFlags, std::int32_t postSolvent,
                                  const BuiltTypeSections* built = nullptr);
// The same on an open stream (the caller keeps it), always read.
std::int32_t readMmffTypeSectionsFrom(MmffTypeTable& table, std::FILE* stream, TypeRule* generalRules,
                                      TypeRule* hydrogenRules, std::uint32_t keyFlags, std::uint32_t optFlags,
                                      std::int32_t postSolvent);
// Forgets the file rules, type rows and counters (the tables go back to their built-in state).
void resetMerckTypes(MmffTypeTable& table);

// A new X type for the atom from its signature (its row in table, its rule after the xCount rules
// of xRules); the type is the one past table's last.
void makeXtype(MmffTypeTable& table, AtomSignature* signatures, std::int32_t atom, const double* coords,
               const TypeRule** outRule, std::int32_t* outType, TypeRule* xRules, std::int32_t* xCount,
               std::int32_t maxX);

}  // namespace qv::typing
