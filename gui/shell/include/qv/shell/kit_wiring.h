// The main window's side of the model kit and the label palette: the kit's library and modal
// buttons, Copy, Cut, Select All and Paste on the builder's molecule, and the label palette.
#pragma once

#include "qv/shell/app.h"

class QMenu;

namespace qv::molecule {
struct CenterRecord;
struct ResidueRecord;
}  // namespace qv::molecule
namespace qv::builder {
struct KitLibrary;
}

namespace qv::shell {

// Kit set-up: the library of clipboard copies and SMILES builds, the modal buttons as the
// preference says. The library goes with the kit.
void SetUpKitLibrary(builder::kit::ModelKit* kit);
builder::KitLibrary* kitLibrary();
// The modal buttons follow the main mode and the current molecule's atoms.
void ModelKitFollowMode(molecule::OSType mode);
void ModelKitFollowMolecule();

// 'copy' and 'cut ': the view's picture on the system clipboard, the picked atoms (every atom
// when nothing is picked) into the library's newest clipboard slot and the private clipboard;
// 'cut ' (build modes only) then deletes them as an undo step. 0, a status, or kErrNotHandled.
int BuilderEditCopy(molecule::OSType id, unsigned modifiers);
// 'sall': every atom of the main structure marked and on the view's pick stack.
int BuilderSelectAll();
// 'past' in a build mode: the private clipboard's structure at the centre of the view.
int BuilderPaste();
bool scrapHoldsStructure();
// The contextual menu's items that stack the atom's fragment and, with one, its residue.
void addSelectItems(QMenu& menu, molecule::CenterRecord* atom, molecule::ResidueRecord* residue);

// Start-up: new molecules take the stored label font; the palette's new defaults are stored.
void InstallLabelDefaults();
// 'Labl': the label palette on the current list and molecule.
int ShowLabelPalette();
// The open palette follows the current list and molecule.
void LabelPaletteFollowCurrent();
void SetLabelPaletteDefaultPane(int pane);

// The property palette: its hooks into the main view (start-up), 'Prop', the pane a click in the
// view asks for, and the palette following the current molecule (closed without one).
void InstallPropPalette();
int ShowProperties();
void RequestPropPaneForPick();
void PropPaletteFollowCurrent();
// The palette filled again at the next refresh: its molecule was read back from its file.
void PropPaletteRefillLater();

}  // namespace qv::shell
