// Ready-made spectrum plots of a list's current molecule: IR (frequencies against intensities,
// Lorentzian lines), UV/visible (wavelengths against intensities, Gaussian lines on a
// logarithmic axis) and NMR (a stick per group of shifts). Qt-free.
#pragma once

#include "qv/plot/plots.h"

namespace qv::plot {

enum class SpectrumKind { IR, UV, NMR };

// The new plot (the list's plots-changed flag is set), or null when it cannot be made. For NMR
// shiftProperty names the shift property ("NMR_SHIFTS_6", "NMR_SHIFTS_1").
NPlot* AddSpectrumPlot(molecule::MoleculeList* list, SpectrumKind kind, const char* shiftProperty = nullptr);
NPlot* AddIRPlot(molecule::MoleculeList* list);
NPlot* AddUVPlot(molecule::MoleculeList* list);
NPlot* AddNMRPlot(molecule::MoleculeList* list, const char* shiftProperty);

// The highest a new spectrum reaches in the view (its topmost labels), in the view's units (the
// shorter side spans 14 about the centre): the molecule is shown above it.
inline constexpr float kSpectrumTop = -1.2f;

// The upper limit of an NMR intensity axis: the largest group of shifts (a shift joins the
// first group whose first shift lies within the merge distance) plus 0.2; 0.2 without shifts.
double NMRIntensityTop(const double* shifts, int n);

// Whether the list already has an IR spectrum plot (its button then stays inactive).
bool HasIRPlot(molecule::MoleculeList* list);
// Whether the list has a spectrum plot of any kind (IR, UV/visible, carbon or proton NMR).
bool HasSpectrumPlot(molecule::MoleculeList* list);

}  // namespace qv::plot
