// qv_graphics: the graphics back end (library qv_graphics_backend). The numeric engines plug in
// here by filling the hook table; a hook left empty makes its requests fail with a note that it
// is not available in this installation.
#include "qv/graphics/evaluate/grid_engines.h"
#include "qv/graphics/engines.h"
#include "qv/graphics/isosurface/driver.h"
#include "qv/graphics/numerical/engines.h"
#include "qv/graphics/potential/potential_engines.h"
#include "qv/graphics/program.h"

int main(int argc, char** argv) {
  qv::graphics::Engines engines;
  qv::graphics::evaluate::registerEvaluators(engines);
  qv::graphics::isosurface::installIsosurfaces(engines);
  qv::graphics::potential::installPotentialEngines(engines);
  qv::graphics::numerical::installNumericalEngines(engines);  // wraps the evaluators above
  qv::common::BackendRun run;
  qv::graphics::graphicsMain(run, argc, argv, engines);
}
