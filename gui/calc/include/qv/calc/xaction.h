// The transactions the monitor relays to the application, one per connection and never
// answered: reading one whole from its pieces, and its grammar. Qt-free.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::calc {

enum class XactionVerb { ignored, getBlock, unloadMolecule, unloadList, openList, outputPath };

struct Xaction {
  XactionVerb verb = XactionVerb::ignored;
  std::uint32_t submitter = 0;  // the submitting application's pid, as the runners write it
  int status = 0;               // UNLLST: the list runner's status
  int pid = 0;                  // UNLLST: the runner's pid; OPNLST: the application meant
  char kind = 0;                // OUTPTH: 'L' list, 'M' molecule output, 'V' verbose output
  std::string path;             // UNLMOL molecule file, UNLLST and OPNLST list file
  std::string documentPath;     // OUTPTH
  std::string outputPath;       // OUTPTH
};

// Interprets one whole transaction. Anything malformed (shorter than 8 bytes, cut short, a field
// without its "|", an unknown verb) is ignored.
Xaction ParseXaction(std::string_view received);

// News of a job this application submitted, or of one no application submitted (a runner started
// by hand names none). Every application of the user hears the monitor's news; another one's jobs
// are its own business.
bool ForThisApplication(const Xaction& x);

// An OPNLST for this application (by its process id); another application's opens nothing.
bool OpensListHere(const Xaction& x);

// Where the live output of running jobs lies, as OUTPTH announced it: per open document (matched
// by file identity) and kind ('L' the list's output, 'M' a molecule's output, 'V' its verbose
// output), a later announcement replacing an earlier one.
class LiveOutputs {
 public:
  // Records an OUTPTH whose document isOpen accepts (a document shown here); false otherwise.
  // A recorded path is logged ("SetOutputPath: found list|mol for ...").
  bool apply(const Xaction& x, bool (*isOpen)(const std::string& document, char kind, void* context), void* context,
             const std::function<void(const std::string&)>& log = {});
  // The live output of a document, or empty.
  std::string outputFor(const std::string& document, char kind) const;
  // The list job ended: its list output is the list file's again.
  void forgetList(const std::string& document);

 private:
  struct Entry {
    std::string document, output;
    char kind;
  };
  std::vector<Entry> entries_;
};

// Gathers one connection's bytes until the declared length has come, or the peer closed.
class XactionReader {
 public:
  enum class State { reading, complete, dropped };
  // Adds bytes as they arrive; complete once the transaction is whole, dropped when it declares
  // more than the size limit.
  State add(std::string_view bytes);
  // The peer closed: complete when what came is a whole transaction (or too short to be one,
  // which the grammar ignores), else dropped.
  State finish();
  State state() const { return state_; }
  const std::string& text() const { return text_; }

 private:
  State check(bool atEnd);
  std::string buffer_, text_;
  State state_ = State::reading;
};

}  // namespace qv::calc
