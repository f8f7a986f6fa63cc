// An application around the model for the list tests: a main OpenGL view with its collection, a
// host that records what the windows would show, and list documents freed with the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv/molecule/lists.h"

// Every answer a collection asks for, recording what the windows would show. The structure
// text is a line stand-in (LineText below) once structureText is set.
class RecordingServices : public qv::molecule::DocumentStore,
                         public qv::molecule::ListWindows,
                         public qv::molecule::SheetSink,
                         public qv::molecule::ViewSink,
                         public qv::molecule::StatusSink,
                         public qv::molecule::SetupSink,
                         public qv::molecule::NameLookup {
 public:
  std::vector<std::string> undoMenu, modes, popupAdded;
  std::vector<int> popupDeleted;
  int beeps = 0;
  bool invalidatingMode = false;
  bool structureText = false;
  void changeUndoMenu(const char* text, void*, int) override { undoMenu.emplace_back(text); }
  void beep() override { ++beeps; }
  bool modeCanInvalidateArchive() override { return invalidatingMode; }
  void switchMainMode(const char mode[4]) override { modes.emplace_back(mode, 4); }
  void popupAdd(qv::molecule::MoleculeList* list, const char* text) override {
    ListWindows::popupAdd(list, text);
    popupAdded.emplace_back(text);
  }
  void popupDelete(qv::molecule::MoleculeList* list, int item) override {
    ListWindows::popupDelete(list, item);
    popupDeleted.push_back(item);
  }
  int saveStructure(qv::molecule::StructureRecord* s, std::string& text) override;
  int readStructure(const std::string& text, qv::molecule::StructureRecord* s) override;
  qv::molecule::ListServices services() { return {this, this, this, this, this, this, this}; }
};

struct AppWorld {
  RecordingServices host;
  qv::molecule::ListServices services = host.services();
  qv::molecule::ViewerGLX* glx = nullptr;
  std::vector<qv::molecule::DocInfo*> lists;
  AppWorld() {
    glx = qv::molecule::openGLX(&services);
    EXPECT_NE(glx, nullptr);
  }
  ~AppWorld() {
    answerWith(host);
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) host.disposeDocument(*it);
    qv::molecule::closeGLX(glx);
  }
  AppWorld(const AppWorld&) = delete;
  AppWorld& operator=(const AppWorld&) = delete;
  // The world's collection answers with these from now on.
  void answerWith(RecordingServices& other) {
    const qv::molecule::ListServices s = other.services();
    qv::molecule::answerCollectionWith(glx->pools, &s);
  }
  // A new list document named as asked, holding the molecules M1 ... Mn.
  qv::molecule::MoleculeList* newList(const char* name, int molecules) {
    qv::molecule::DocInfo* d = nullptr;
    EXPECT_EQ(qv::molecule::NewListDocument(&d, glx->pools), 0);
    lists.push_back(d);
    auto* list = static_cast<qv::molecule::MoleculeList*>(d->content);
    qv::molecule::MoleculeListCopyName(list, name);
    for (int i = 0; i < molecules; ++i) EXPECT_NE(qv::molecule::NewPlainListMolecule(list, glx, nullptr), nullptr);
    return list;
  }
};

inline qv::molecule::CenterRecord* addAtom(qv::molecule::MoleculeRecord* m, int z, double x, double y,
                                           double zc) {
  return qv::molecule::insertAtom(m, nullptr, z, 4, 0, x, y, zc);
}

// A structure text stand-in: "A z x y z [shape]" atom lines, then "B i j type" bond lines.
struct LineText {
  static int save(qv::molecule::StructureRecord* s, std::string& text) {
    char line[128];
    for (int i = 0; i < s->centerCount; ++i) {
      qv::molecule::CenterRecord* a = s->centers[i];
      a->scratchIndex = i;
      std::snprintf(line, sizeof line, "A %d %.6f %.6f %.6f %d\n", a->atomicNumber, a->x, a->y, a->z,
                    a->hybrid);
      text += line;
    }
    for (int i = 0; i < s->linkCount; ++i) {
      const qv::molecule::LinkRecord* l = s->links[i];
      std::snprintf(line, sizeof line, "B %d %d %d\n", static_cast<int>(l->center1->scratchIndex),
                    static_cast<int>(l->center2->scratchIndex), l->type);
      text += line;
    }
    return 0;
  }
  static int read(const std::string& text, qv::molecule::StructureRecord* s) {
    // Field by field with strtol/strtod: sscanf measures the whole rest of the text each call.
    const int first = s->centerCount;
    const char* p = text.c_str();
    char* end = nullptr;
    while (*p) {
      const char kind = *p++;
      if (kind == 'A') {
        const int z = static_cast<int>(std::strtol(p, &end, 10));
        const double x = std::strtod(end, &end), y = std::strtod(end, &end), c = std::strtod(end, &end);
        // The shape code is optional (texts written by hand leave it out).
        char* after = nullptr;
        const long shape = std::strtol(end, &after, 10);
        const int hybrid = after != end && shape > 0 ? static_cast<int>(shape) : 4;
        if (after != end) end = after;
        qv::molecule::insertAtom(s->molecule, nullptr, z, hybrid, 0, x, y, c);
      } else if (kind == 'B') {
        const int i = static_cast<int>(std::strtol(p, &end, 10));
        const int j = static_cast<int>(std::strtol(end, &end, 10));
        const int type = static_cast<int>(std::strtol(end, &end, 10));
        qv::molecule::insertLink(s->molecule, s->centers[first + i], s->centers[first + j], type);
      } else {
        return 412;
      }
      p = end;
      if (*p == '\n') ++p;
    }
    return 0;
  }
};

inline int RecordingServices::saveStructure(qv::molecule::StructureRecord* s, std::string& text) {
  return structureText ? LineText::save(s, text) : DocumentStore::saveStructure(s, text);
}
inline int RecordingServices::readStructure(const std::string& text, qv::molecule::StructureRecord* s) {
  return structureText ? LineText::read(text, s) : DocumentStore::readStructure(text, s);
}
