// The exchange file (".qxf", kind 'Qani'): a whole molecule list in one big-endian binary file of
// framed records (marker 0xFEEDFACE, id, length): the list's settings and name, then one frame per
// molecule with its atoms, bonds, labels, charges, energies, dipole and vibrational modes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qv/documents/list_doc.h"

namespace qv::documents {

enum ExchangeRecord : int {
  kXListInfo = 0, kXComment, kXVibrations, kXFrame, kXAtoms, kXBonds, kXLabels, kXCharges, kXFrameComment,
  kXEnergy, kXDipole, kXSurfaceHeader, kXSurfacePositive, kXSurfaceNegative, kXSurfaceValues, kXUserEnergy,
  kXFrameVibrations = 18, kXArchiveText = 19, kXOpenValences = 21,
};

// Statuses of the records.
inline constexpr int kXShort = -97, kXLeftOver = -99, kXFailed = -100, kXOrder = -94, kXNoMemory = -96,
                     kXNoList = -93, kXVersion = -91, kXNoData = -98, kXWriteFailed = -36;

// The list's bytes: 0, or -98 when no molecule has atoms (nothing is then written).
int ComposeExchangeFile(const ListDoc& list, std::string& bytes);
// Writes the list to path through a temporary renamed over it. 0, -98, or a write error.
int SaveExchangeContainer(const ListDoc& list, const std::string& path);
// Reads the bytes into the list (molecules appended by frame number). 0 or the first record code.
int ReadExchangeData(const std::string& bytes, ListDoc& list);
int ReadExchangeFile(const std::string& path, ListDoc& list);

}  // namespace qv::documents
