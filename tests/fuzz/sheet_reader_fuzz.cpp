// A list's sheet file from fuzz bytes, applied to a list of three molecules and written again;
// its plot blocks are read into a list's plots and written again too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/documents/list_doc.h"
#include "qv/plot/plots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::documents::ListDoc list;
  for (const char* n : {"a", "b", "c"}) qv::formats::SetMoleculeName(list.Add()->molecule(), n);
  int read = 0;
  qv::documents::ReadMoleculeListFileData(list, std::string(reinterpret_cast<const char*>(data), size), &read);
  qv::molecule::MoleculeList plots{};
  qv::plot::PlotReadSheetBlocks(&plots, list.sheet.plots);
  qv::plot::PlotWriteSheetBlocks(&plots, list.sheet.plots);
  qv::plot::PlotDisposeListPlots(&plots);
  (void)qv::documents::ComposeSheet(list);
  return 0;
}
