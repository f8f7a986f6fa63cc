// Reads the shipped MMFF94 parameter file with the program's own readers and writes the tables it
// gives as C++ source, so a job on that file starts from them instead of parsing it:
//   qv_mmff_tables_gen params.MMFF94 out.cpp
// A file whose tables depend on more than the C94S variant (rule, aromatic or solvent sections,
// an $EXTEND part) gives source that holds no tables: every job then reads the file.
#include "qv/params/mmff_params.h"
#include "qv/typing/param_file.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using qv::params::MmffTermTables;
using qv::typing::MmffTypeTable;
using qv::typing::ParamFile;
using qv::typing::TypeProps;

namespace {

// The two bits belong to different words: readAll takes kExtend in keyFlags and kC94S in optFlags,
// so they cannot be swapped or combined in one argument.
constexpr std::uint32_t kExtend = 0x800000u, kC94S = 0x4000u;

// One pass over the parameter file with one set of flags. The term readers work through
// types.file, so terms is filled after types and from the same object.
struct Read {
  MmffTypeTable types;
  MmffTermTables terms;
};

// Returns false when the file does not open, a reader reports nonzero, or no type was found. The
// && chain fixes the order: the type sections come first because they set up the ParamFile that
// the stretch, angle and torsion readers then use.
bool readAll(const char* path, std::uint32_t keyFlags, std::uint32_t optFlags, Read& r) {
  std::FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  const std::int32_t rc = readMmffTypeSectionsFrom(r.types, in, r.types.rules.genTypeMap.data(),
                                                   r.types.rules.hTypeMap.data(), keyFlags, optFlags, 0);
  // The stream can go here because the readers below are handed only the ParamFile.
  std::fclose(in);
  ParamFile* f = &r.types.file;
  return rc == 0 && r.types.lastTypeInFile > 0 && readStretchSections(r.terms.stretch, f, keyFlags, optFlags) == 0 &&
         loadAngleTables(r.terms.angleTorsion, f, keyFlags, optFlags) == 0 &&
         loadTorsionTables(r.terms.angleTorsion, f, keyFlags, optFlags) == 0;
}

// Compares where the sections lie, not what they hold. The generated source carries a single index
// for both variants, so one differing count or position rules the tables out. Kinds run up to
// kSectionKinds inclusive, the same bound main uses when it writes the index.
bool sameIndex(const ParamFile& a, const ParamFile& b) {
  for (int k = 0; k <= qv::typing::kSectionKinds; ++k) {
    if (a.sectionCount[k] != b.sectionCount[k] || a.lineCount[k] != b.lineCount[k]) return false;
    for (int s = 0; s < qv::typing::kSectionsPerKind; ++s)
      if (a.positions[k][s] != b.positions[k][s]) return false;
  }
  return a.plainLineEnds == b.plainLineEnds;
}

// Numbers as the compiler reads them back exactly (doubles in hexadecimal).
std::string number(std::int32_t v) { return std::to_string(v); }
// For example 0.5 becomes 0x1p-1. An infinity or NaN would print as a word that is no C++ literal,
// which is why main tests the type properties with isfinite before writing them.
std::string number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%a", v);
  return b;
}
// Overloads chosen by argument type alone; array() calls them with T{} to name the element type.
const char* typeName(std::int32_t) { return "std::int32_t"; }
const char* typeName(double) { return "double"; }

// Splits the output in two: array definitions go to data_, the statements that use them to body_.
// main must print data_ first, so that each array is declared before the functions naming it.
class Writer {
 public:
  // target = the values; the same values for both variants are written once.
  template <class T>
  void vector(const std::string& target, const std::vector<T>& plain, const std::vector<T>& c94s) {
    // array() writes a definition and uses up a name with each nonempty call, so it runs a second
    // time only when the variants differ. Passing the same text twice is how assign learns that
    // they agree.
    const std::string a = array(plain);
    assign(target, a, plain == c94s ? a : array(c94s));
  }
  template <class T>
  void nested(const std::string& target, const std::vector<std::vector<T>>& plain,
              const std::vector<std::vector<T>>& c94s) {
    // Each nonempty row gets its own array, and an empty row stays as {} to keep the later rows at
    // their positions: {{1, 2}, {}, {3}} refers to two arrays with {} between them.
    auto list = [this](const std::vector<std::vector<T>>& rows) {
      std::string out = "{";
      for (std::size_t r = 0; r < rows.size(); ++r) out += (r ? ", " : "") + array(rows[r]);
      return out + "}";
    };
    const std::string a = list(plain);
    assign(target, a, plain == c94s ? a : list(c94s));
  }
  template <class T>
  std::string array(const std::vector<T>& values) {
    // C++ has no arrays of length zero, so an empty table defines nothing and is written as an
    // empty initialiser.
    if (values.empty()) return "{}";
    const std::string name = "k" + std::to_string(arrays_++);
    data_ << "constexpr " << typeName(T{}) << " " << name << "[] = {";
    // Eight values to a line: i = 0 opens the first line, i = 1 to 7 add a comma and a space, i =
    // 8 adds a comma and a new line.
    for (std::size_t i = 0; i < values.size(); ++i) data_ << (i % 8 ? ", " : i ? ",\n  " : "\n  ") << number(values[i]);
    data_ << "};\n";
    return "std::vector<" + std::string(typeName(T{})) + ">(std::begin(" + name + "), std::end(" + name + "))";
  }
  // The statements that fill the tables of the stretch, angle and torsion readers.
  std::ostringstream data_, body_[3];

 private:
  // The prefix of target picks the generated function: "stretch." goes to body_[0],
  // "angleTorsion.tor" to body_[2], everything else, the dfsb and oop tables included, to
  // body_[1]. A new table whose name begins with tor would land among the torsions.
  void assign(const std::string& target, const std::string& plain, const std::string& c94s) {
    const bool stretch = target.rfind("stretch.", 0) == 0, torsion = target.rfind("angleTorsion.tor", 0) == 0;
    std::ostringstream& out = body_[stretch ? 0 : torsion ? 2 : 1];
    // Only the part up to the first dot is dropped, since t already is that table set:
    // "angleTorsion.ang.ijk" becomes t.ang.ijk.
    const std::string field = target.substr(target.find('.') + 1);
    if (plain == c94s) out << "  t." << field << " = " << plain << ";\n";
    else out << "  if (c94s) t." << field << " = " << c94s << ";\n  else t." << field << " = " << plain << ";\n";
  }
  int arrays_ = 0;
};

// Turns the file's text into adjacent string literals, one per line, which the compiler joins
// again.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Unsigned, so that a byte above 127 is a positive value in the range test and gives three
    // octal digits below.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      (out += '\\') += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n\"\n\"";
    } else if (c < 32 || c > 126 || c == '?') {  // '?' keeps trigraphs out
      // The three digits are fixed because an octal escape takes at most three: a tab followed by
      // '1' becomes \0111, read back as the tab and then '1'.
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes each entry as a positional initialiser, so the order here must follow the member order of
// TypeProps. A member added or moved there has to be matched here. The cast of donorAcceptor makes
// it print as a number even if it has a character type.
void writeProps(std::ostream& out, const std::vector<TypeProps>& props) {
  out << "    b->props = {\n";
  for (const TypeProps& p : props) {
    out << "        {{" << p.eq[0] << ", " << p.eq[1] << ", " << p.eq[2] << ", " << p.eq[3] << "}, " << p.eqSpare << ", "
        << p.atomicNumber << ", " << p.crd << ", " << p.val << ", " << p.pilp << ", " << p.mltb << ", " << p.arom
        << ", " << p.linear << ", " << p.sbmb << ", " << p.chargeCode << ", " << number(p.formalCharge) << ", "
        << number(p.alpha) << ", " << number(p.N) << ", " << number(p.A) << ", " << number(p.G) << ", "
        << static_cast<int>(p.donorAcceptor) << ", " << number(p.pbci) << ", " << number(p.fcadj) << ", " << p.xValue
        << ", " << number(p.work) << "},\n";
  }
  out << "    };\n";
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 for a file that does not read or an output that
// cannot be opened, 0 otherwise, including when the source holds no tables.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s params.MMFF94 out.cpp\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // Binary mode, as in readAll, keeps the embedded text byte for byte what the readers saw, so the
  // index written beside it still fits.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only plain and c94s supply tables; the other three reads serve to check that their flags leave
  // the index and type properties unchanged.
  Read plain, c94s, extended, fg, ct;
  if (!readAll(argv[1], 0, 0, plain) || !readAll(argv[1], 0, kC94S, c94s) || !readAll(argv[1], kExtend, 0, extended) ||
      !readAll(argv[1], 0, 1, fg) || !readAll(argv[1], 0, 2, ct)) {
    std::fprintf(stderr, "%s: the file does not read\n", argv[1]);
    return 1;
  }
  const ParamFile& f = plain.types.file;
  using qv::typing::SEC_AROM, qv::typing::SEC_HDEF, qv::typing::SEC_SOLVENT, qv::typing::SEC_SYMB;
  bool simple = f.sectionCount[SEC_SYMB] == 0 && f.sectionCount[SEC_HDEF] == 0 && f.sectionCount[SEC_AROM] == 0;
  // The variants may differ in their term tables, which are written for each, but not in the
  // index, type properties or last type, which are written once from plain.
  for (const Read* r : {&c94s, &extended, &fg, &ct})
    simple = simple && sameIndex(f, r->types.file) && r->types.props == plain.types.props &&
             r->types.file.sectionCount[SEC_SOLVENT] == 0 && r->types.lastType == plain.types.lastType;
  for (const Read* r : {&plain, &c94s, &extended, &fg, &ct})
    for (const TypeProps& p : r->types.props)
      for (double v : {p.formalCharge, p.alpha, p.N, p.A, p.G, p.pbci, p.fcadj, p.work}) simple = simple && std::isfinite(v);

  std::ostringstream out;
  out << "// Made by qv_mmff_tables_gen from the shipped params.MMFF94 when the program was built.\n"
         "#include \"qv/params/built_mmff_tables.h\"\n\n#include <iterator>\n#include <vector>\n\n"
         "namespace qv::params {\n\n";
  if (!simple) {
    std::fprintf(stderr, "%s: tables depend on more than the variant; every job reads the file\n", argv[1]);
    out << "const typing::BuiltTypeSections* builtMmffTables() { return nullptr; }\n\n}  // namespace qv::params\n";
  } else {
    Writer w;
    const auto &s0 = plain.terms.stretch, &s1 = c94s.terms.stretch;
    const auto &a0 = plain.terms.angleTorsion, &a1 = c94s.terms.angleTorsion;
    for (const auto& [name, p0, p1] : {std::tuple{"stretch.bond", &s0.bond, &s1.bond}, {"stretch.chg", &s0.chg, &s1.chg}}) {
      // name is a const char*, so it has to become a std::string before a suffix can be added.
      const std::string n = name;
      w.vector(n + ".bondType", p0->bondType, p1->bondType);
      w.vector(n + ".types", p0->types, p1->types);
      w.vector(n + ".a", p0->a, p1->a);
      w.vector(n + ".b", p0->b, p1->b);
      w.nested(n + ".index", p0->index, p1->index);
    }
    w.vector("stretch.bndkZ", s0.bndkZ, s1.bndkZ);
    w.vector("stretch.bndkR0", s0.bndkR0, s1.bndkR0);
    w.vector("stretch.bndkK", s0.bndkK, s1.bndkK);
    for (const auto& [name, t0, t1] :
         {std::tuple{"angleTorsion.ang", &a0.ang, &a1.ang}, {"angleTorsion.stbn", &a0.stbn, &a1.stbn}}) {
      const std::string n = name;
      w.vector(n + ".kind", t0->kind, t1->kind);
      w.vector(n + ".ijk", t0->ijk, t1->ijk);
      w.vector(n + ".v", t0->v, t1->v);
      w.nested(n + ".index", t0->index, t1->index);
    }
    w.vector("angleTorsion.dfsbRows", a0.dfsbRows, a1.dfsbRows);
    w.vector("angleTorsion.dfsb", a0.dfsb, a1.dfsb);
    w.vector("angleTorsion.oopTypes", a0.oopTypes, a1.oopTypes);
    w.vector("angleTorsion.oopK", a0.oopK, a1.oopK);
    w.nested("angleTorsion.oopIndex", a0.oopIndex, a1.oopIndex);
    w.vector("angleTorsion.torKind", a0.torKind, a1.torKind);
    w.vector("angleTorsion.torTypes", a0.torTypes, a1.torTypes);
    w.vector("angleTorsion.torV", a0.torV, a1.torV);
    w.nested("angleTorsion.torIndex", a0.torIndex, a1.torIndex);

    // The array definitions and bodies are complete only now, after the last call on w.
    out << "namespace {\n\nconstexpr char kText[] =\n" << literal(text) << ";\n\n" << w.data_.str() << "\n";
    // The readers' tables are filled straight from the arrays.
    out << "void stretchRows(StretchTables& t, bool c94s) {\n  (void)c94s;\n" << w.body_[0].str() << "}\n\n"
        << "void angleRows(AngleTorsionTables& t, bool c94s) {\n  (void)c94s;\n" << w.body_[1].str() << "}\n\n"
        << "void torsionRows(AngleTorsionTables& t, bool c94s) {\n  (void)c94s;\n" << w.body_[2].str() << "}\n\n"
        << "constexpr typing::BuiltTermRows kRows{&stretchRows, &angleRows, &torsionRows};\n\n}  // namespace\n\n";
    // The generated function builds its object on the first call and returns that same pointer
    // afterwards; nothing deletes it. Its text view drops the literal's closing null.
    out << "const typing::BuiltTypeSections* builtMmffTables() {\n"
           "  static const typing::BuiltTypeSections* const built = [] {\n"
           "    auto* b = new typing::BuiltTypeSections;\n"
           "    b->text = std::string_view(kText, sizeof kText - 1);\n";
    // Zero entries are left out to keep the source short, which relies on a new BuiltTypeSections
    // starting with them at zero.
    for (int k = 0; k <= qv::typing::kSectionKinds; ++k) {
      if (f.sectionCount[k]) out << "    b->index.sectionCount[" << k << "] = " << f.sectionCount[k] << ";\n";
      if (f.lineCount[k]) out << "    b->index.lineCount[" << k << "] = " << f.lineCount[k] << ";\n";
      for (int s = 0; s < qv::typing::kSectionsPerKind; ++s)
        if (f.positions[k][s]) out << "    b->index.positions[" << k << "][" << s << "] = " << f.positions[k][s] << ";\n";
    }
    out << "    b->index.plainLineEnds = " << (f.plainLineEnds ? "true" : "false") << ";\n"
        << "    b->index.builtTerms = &kRows;\n"
        << "    b->lastType = " << plain.types.lastType << ";\n";
    std::ostringstream props;
    writeProps(props, plain.types.props);
    out << props.str() << "    return b;\n  }();\n  return built;\n}\n\n}  // namespace qv::params\n";
  }
  // The output is opened only here, so a run that fails to read its input leaves an earlier output
  // file as it was.
  std::ofstream o(argv[2], std::ios::binary);
  o << out.str();
  return o.good() ? 0 : 1;
}
