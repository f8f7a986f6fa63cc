// Property formulas: "=" followed by an expression of numbers, operators, parentheses and "@"
// functions that read a molecule's property dictionary and geometry. A formula gives a value and
// a short result text; every failure is a result code with its fixed text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qv/io/prop_dict.h"

namespace qv::formula {

// Result codes; formulaResultText gives their texts.
enum FormulaCode : std::int32_t {
  kFormulaOk = 0,
  kFormulaBad = 1,       // "Bad formula": a character the grammar does not allow; limits exceeded
  kFormulaShort = 2,     // "Bad formula": the text ends where more is required
  kFormulaFunction = 3,  // "Function?"
  kFormulaPending = 4,   // "Pending": a property is missing
  kFormulaLabel = 5,     // "Label?"
  kFormulaEmpty = 6,     // " "
  kFormulaRecursive = 7,
  kFormulaDomain = 8,
  kFormulaHuge = 9,
  kFormulaNaN = 10,
  kFormulaFailed = 11,
  kFormulaNotDisplayed = 12,
  kFormulaNA = 13,
};

// The result text of codes 1 to 13; null for any other code.
const char* formulaResultText(std::int32_t code);

// Limits on outside text. Longer tokens give code 1; so does deeper nesting, which would
// otherwise run the grammar's recursion off the stack.
inline constexpr std::size_t kMaxLabelLength = 1023;   // labels, property names, atom labels
inline constexpr std::size_t kMaxNameLength = 255;     // function names
inline constexpr std::size_t kMaxRowTokenLength = 127; // the row token of PROP
inline constexpr int kMaxNesting = 200;                // parentheses and argument lists
inline constexpr std::size_t kMaxPlainFormula = 1022;  // a formula without "=" is cut here
inline constexpr std::size_t kResultTextSize = 17;     // room a result-text buffer must have

// Three builds of one language.
//  Mechanics:  the mechanics library; prefix minus is 0 - x; a failed set-up says "Init Error".
//  Application: the desktop application; prefix minus flips the sign (-0 prints "-0.00000000").
//  Properties: the properties program; its atoms are process-wide (setPropertyFormulaAtoms), its
//              look-ups use the global dictionary, ENERGY is the handed-over energy and the
//              column of PROP may name an atom.
enum class FormulaVariant { Mechanics, Application, Properties };

enum class CoordUnit { Angstrom, Bohr };
// Padded8: 8-character fields, blank padded, not terminated (labelWidth is 8).
// NulTerminated: rows of labelWidth characters holding a label ended by a NUL; matched as the
//   blank-padded 8-character field of their first 8 characters.
enum class LabelLayout { Padded8, NulTerminated };

// The small view of a molecule that formulas read. Nothing is copied but the labels; the
// coordinates and the dictionary must outlive the evaluation.
struct FormulaAtoms {
  std::int32_t count = 0;
  const double* coordinates = nullptr;  // x, y, z per atom
  CoordUnit unit = CoordUnit::Angstrom;
  const char* labels = nullptr;
  std::int32_t labelWidth = 8;
  LabelLayout layout = LabelLayout::Padded8;
  // The field that holds the molecule's dictionary head, read at each look-up; null: globalProperties.
  const io::PropDict* properties = nullptr;
  double energy = 0.0;  // ENERGY of the properties build
};

class BD_formula {
 public:
  BD_formula(const FormulaAtoms* atoms, FormulaVariant variant);

  // A formula beginning with "=": result text (>= kResultTextSize chars) and value.
  int formulaParse(const std::string& formula, char* resultText, const char* thirdText, double* value);
  int subFormulaParse(const std::string& text, double* value);

  // Grammar, lowest binding first; each reads at the cursor and returns a code.
  int e(double* v);
  int r(double* v);
  int p(double* v);
  int c(double* v);
  int a(double* v);
  int t(double* v);
  int f(double* v);
  int u(double* v);
  int k(double* v);
  int s(double* v);
  int q(double* v);
  int d(double* v);
  int b(double* v);
  int g(double* v);
  int h(double* v);
  int m(double* v);

  int numericLiteral(double* v);
  int stringLiteral(std::string* token, std::size_t maxLength = kMaxLabelLength);
  void clearFormulaStack();
  int pushFormulaStack(const std::string& text);
  void popFormulaStack();
  int func1Arg(double* v);

  const double* propGetValue(const char* name, std::int32_t row, std::int32_t column) const;
  const char* propGetString(const char* name, std::int32_t row, std::int32_t column) const;

  int functionCall(double* v);
  int funcFIT(double* v);

  int funcLOGPV(double* v);
  int funcLOGPH(double* v);
  int funcLOGPC(double* v);
  int funcZEROPOINT(double* v);
  int funcFREEENERGY(double* v);
  int funcENTROPY(double* v);
  int funcAM1SM2(double* v);
  int funcAM1OCT(double* v);
  int funcAM1HD(double* v);
  int funcAM1AQ(double* v);
  int funcSM54P(double* v);
  int funcSM54A(double* v);
  int funcENERGYAQ(double* v);
  int funcCPKVOLUME(double* v);
  int funcCPKAREA(double* v);
  int funcHOMO(double* v);
  int funcLUMO(double* v);
  int funcHOMOBETA(double* v);
  int funcLUMOBETA(double* v);

  bool indexByName(const std::string& token, std::int32_t* index) const;
  int getXYZ(double point[3]);
  int getAtomCharge(const char* type, double* v);
  int funcPROP(double* v);
  int funcMULLIKEN(double* v);
  int funcNATURAL(double* v);
  int funcELECTROSTATIC(double* v);
  int funcANGLE(double* v);
  int funcDIHEDRAL(double* v);
  int funcDIHEDRAL360(double* v);
  int funcDISTANCE(double* v);

 private:
  char at() const { return cursor < text.size() ? text[cursor] : '\0'; }
  bool atEnd() const { return cursor >= text.size(); }
  int plainLookup(const char* key, double* v);
  int logpLookup(const char* key, double* v);
  int orbital(const char* single, const char* homoN, const char* energies, bool lumo, double* v);
  int open();
  int separator();
  int close();
  int prefixMinus(double* v);

  FormulaVariant variant;
  const io::PropDict* properties = nullptr;
  const double* coordinates = nullptr;
  std::vector<char> atomLabels;  // 8-character blank-padded fields
  double energy = 0.0;
  double distanceFactor = 1.0;   // to angstrom
  std::int32_t atomCount = 0;
  std::vector<std::string> formulaStack;
  std::string text;
  std::size_t cursor = 0;
  int depth = 0;
};

// The mechanics entry: molecule null uses the shared evaluator. thirdText plays no part.
int BDformulaParse2(const char* formula, char* resultText, const char* thirdText, double* value,
                    const FormulaAtoms* molecule,
                    FormulaVariant variant = FormulaVariant::Mechanics);

// The properties program's build: atoms handed over once, then formulas by text alone. The
// coordinates and labels are copied.
void setPropertyFormulaAtoms(std::int32_t count, const double* bohrCoordinates, const char* labels8,
                             double energy);
int propertyFormulaParse(const char* formula, char* resultText, double* value);

// Convenience for C++ callers.
struct FormulaResult {
  int code = 0;
  double value = 0.0;
  std::string text;
};
FormulaResult evaluateFormula(std::string_view formula, const FormulaAtoms* molecule,
                              FormulaVariant variant = FormulaVariant::Mechanics);

}  // namespace qv::formula
