// The structure text as the documents' copy of a structure (cloning, tautomers, vibration
// frames): a collection's owner hands it to the collection with its other services.
#pragma once

#include <string>

#include "qv/molecule/list_services.h"

namespace qv::formats {

// A structure as its text (atoms, bonds with their orders, frozen marks, isotopes, labels) and
// one read from it (a text that ends after its last record reads whole); 0 or the status.
int saveStructureText(molecule::StructureRecord* structure, std::string& text);
int readStructureText(const std::string& text, molecule::StructureRecord* structure);

// Documents that are plain records, whose structures are copied through the structure text.
class StructureTextDocuments : public molecule::DocumentStore {
 public:
  int saveStructure(molecule::StructureRecord* structure, std::string& text) override;
  int readStructure(const std::string& text, molecule::StructureRecord* structure) override;
};

}  // namespace qv::formats
