// Stored calculations of the name database: an entry of a ".qventry" file (one zlib-compressed
// block of card records: molecule name, geometry, calculation settings, texts) decoded into a
// molecule, and the writer the database tool uses.
#pragma once

#include <cstdint>
#include <string>

namespace qv::molecule {
struct MoleculeRecord;
struct MoleculeList;
}

namespace qv::documents {
struct MolDoc;
}

namespace qv::namedb {

class NameDatabase;
struct NameEntry;

inline constexpr std::uint32_t kMaxExpandedBlock = 64u << 20;

// What an entry holds besides the geometry.
struct EntryContents {
  std::string name;      // UTF-8
  std::string keywords;  // the calculation's keyword line
  int charge = 0, multiplicity = 1;
  std::string output, output2, archive, propertyArchive;
};

// Frees the molecule's data and fills it from the entry at offset of the entry file (the name
// comes in contents; the caller names the molecule). A file that cannot be opened or is no regular
// file leaves the molecule empty; so does an entry with more atoms than a SMILES names
// (formats::CSmilesWriter::kMaxAtoms), atomic numbers outside 0..103 or coordinates that are no
// finite numbers (logged as refused). Returns the decoding status (0; -108; -50 for an unexpected
// record).
int DecodeEntryFile(const std::string& path, std::uint32_t offset, molecule::MoleculeRecord* molecule,
                    EntryContents* contents, std::string* log = nullptr);
// The same for a database entry (its directory, base name and ".qventry").
int QVEntryToQmol(const NameDatabase& database, const NameEntry& entry, molecule::MoleculeRecord* molecule,
                  EntryContents* contents = nullptr, std::string* log = nullptr);
// The same from the bytes of an entry (a compressed-block record and what follows).
int DecodeEntryBytes(const std::string& bytes, molecule::MoleculeRecord* molecule, EntryContents* contents,
                     std::string* log = nullptr);

// A decoded entry into its molecule document: the settings (keyword line, charge, multiplicity),
// the texts as the document's output, verbose-output, archive and property-archive sections, the
// archive read (geometry, energies, wave function) and the property archive's records (charges on
// the atoms, dipole). An empty section counts as none. 0 or the first reader's status.
int ApplyEntryToDocument(documents::MolDoc& doc, const EntryContents& contents);

// The records of one entry (the compressed block) for the molecule's main structure, its name,
// keyword line, charge and multiplicity, residues and arrows, and the texts (each without its end
// line); little-endian unless big is set.
std::string EncodeEntry(const molecule::MoleculeRecord* molecule, const EntryContents& contents, bool big = false);
// A name record of an index file.
std::string EncodeNameRecord(const std::string& nameUtf8, const std::string& smiles, const std::string& base,
                             const std::string& theory, std::uint32_t offset, double weight, double energy,
                             std::uint64_t profile, bool big = false);

}  // namespace qv::namedb
