// Collections (kind 'Qstp'): every molecule list of the main window at once. Each list is an
// exchange file in "<folder>/Molecule Data/<collection name>/"; the collection file names them
// (':'-separated paths relative to its folder) with each list's view translation and rotation.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "qv/documents/exchange.h"

namespace qv::documents {

struct CollectionItem {
  std::unique_ptr<ListDoc> list;
  std::array<double, 3> translation{};
  std::array<float, 16> rotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double radius = 0;  // of the list's viewing state, for fitting the view
};

// Writes the lists' exchange files and then the collection file (through a temporary). A list
// whose exchange file cannot be written ends the save; the file names the lists saved before it.
int SaveCollectionContainer(const std::string& path, const std::vector<CollectionItem>& items);
// Opens every list the file names; a path that leaves the collection's folder, or a list that
// does not open, stops the open there. centre: move the lists so that the box of their
// translations is centred on the origin (an open into an empty window). The lists read take host
// and alerts (either may be null). 0, or the stopping error.
int OpenCollectionContainer(const std::string& path, std::vector<CollectionItem>& items, bool centre,
                            DocHost* host, molecule::Alerts* alerts);
// The zoom factor that fits every list in a view of the aspect ratio (never larger than zoom).
double FitCollectionZoom(const std::vector<CollectionItem>& items, double aspect, double zoom);
// A list name as a file name and back in a path line: '/' and ':' swap.
std::string SwapSeparators(std::string text);

}  // namespace qv::documents
