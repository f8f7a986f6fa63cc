/*
 * Runs one graphics request from start to finish: grid, surface, normals, mapped properties,
 * output. runRequest is the driver; it lets runGridRequest fold the grid terms into one result,
 * which it stores in the request before any surface is built, because estimateNormals reads the
 * grid from there. The code of the leading property, returned with the grid, then selects how
 * surfaces are made, where normals come from and which writer is used. The heavy numerical work
 * goes through optional hooks in run.engines, so each is tested before it is called. A nonzero
 * status ends the request at once.
 */
#include "qv/graphics/execute.h"

#include <cmath>

#include "qv/graphics/fields.h"
#include "qv/graphics/files.h"
#include "text_util.h"

namespace qv::graphics {

// Each note is printed at most once per run, because the flags live in the run and not in the
// request. A request with several terms that fail for the same reason therefore gives one message.
// Other kinds print nothing.
void noteGraphicUnavailable(GraphicsRun& run, int kind) {
  if (kind == kNoWaveFunction && !run.mechanicsNoteShown) {
    genericStdout("\n Graphic not supported for mechanics methods.\n\n");
    run.mechanicsNoteShown = true;
  } else if (kind == kAbbreviated && !run.abbreviatedNoteShown) {
    genericStdout("\n Graphic not available with an abbreviated archive.\n");
    genericStdout("   Enter REGENERATE in the option line to regenerate a full wavefunction.\n");
    run.abbreviatedNoteShown = true;
  }
}

namespace {

// Lets an error exit print and return in one statement. The statuses group failures by stage: 2
// for object handling, 3 for nothing that can be made, 7 for evaluating or combining, 8 for
// building surfaces, 9 for normals, 11 for writing and 17 for an undefined label.
int fail(const char* message, int status) {
  genericStdout(message);
  return status;
}

// A hook the installation lacks: one line, and the status of its kind of failure.
int unavailable(const char* what, int status) {
  jobPrintf("\n%s is not available in this installation\n", what);
  return status;
}

// Evaluators of the wave function need a molecule of kind 1.
bool hasWaveFunction(GraphicsRun& run, const RequestTerm& t) {
  // A term without its own molecule falls back to the run's first one. With no molecule at all the
  // answer is false and no note is printed.
  const GraphMolecule* m = t.molecule ? t.molecule : run.firstMolecule();
  if (!m) return false;
  if (m->kind != kWaveFunction) {
    noteGraphicUnavailable(run, m->kind);
    return false;
  }
  return true;
}

// The order of the tests matters: a van der Waals or stored object term is settled before the wave
// function bits are looked at. A potential from the charge model is exempt as well, and only the
// last two digits of the variant decide that, so variants 100 apart are treated alike.
bool needsWaveFunction(const RequestTerm& t) {
  const int c = t.propertyCode;
  if (c & kPropVdw) return false;
  if (c & kPropObject) return false;
  if ((c & kPropPotential) && (t.variant % 100) == kPotentialChargeModel) return false;
  return (c & (kPropDensity | kPropOrbital | kPropPotential | kPropLocalIonization)) != 0;
}

// Does its work once per run, and only for a molecule with a numerical basis. Both evaluators call
// it after hasWaveFunction and before any hook, so the setup is in place when the first values are
// computed. A missing hook is passed over without a message.
void numericalSetup(GraphicsRun& run, RequestTerm& t) {
  GraphMolecule* m = t.molecule ? t.molecule : run.firstMolecule();
  if (!m || !m->numericalBasis || run.numericalSetupDone) return;
  if (run.engines.numericalSetup) run.engines.numericalSetup(run, *m);
  run.numericalSetupDone = true;
}

// Evaluates operand `ti` of a grid expression onto `g`.
int evaluateGridOperand(GraphicsRun& run, GraphRequest& r, int ti, GraphObject& g) {
  RequestTerm& t = r.terms[size_t(ti)];
  const int c = t.propertyCode;
  const Engines& e = run.engines;
  if (needsWaveFunction(t) && !hasWaveFunction(run, t)) return 7;
  if (needsWaveFunction(t)) numericalSetup(run, t);
  // The combined test must precede the plain density test below, since a density gradient code
  // carries the density bit too and would otherwise be evaluated as a plain density. The potential
  // branches follow the same order.
  if ((c & kPropDensity) && (c & kPropGradient)) {
    if (!e.gridDensityGradient) return unavailable("The density gradient", 7);
    return e.gridDensityGradient(run, r, ti, g, t.densityMatrix)
               ? fail("\nDensity gradient calculation failed\n", 7)
               : 0;
  }
  if (c & kPropDensity) {
    if (!e.gridDensity) return unavailable("The electron density", 7);
    return e.gridDensity(run, r, ti, g, (c & kPropFDensity) != 0) ? fail("\nDensity calculation failed\n", 7)
                                                                  : 0;
  }
  if (c & kPropLocalIonization) {
    if (!e.gridLocalIP) return unavailable("The average local ionization energy", 7);
    return e.gridLocalIP(run, r, ti, g) ? fail("\nAvg. local IP calculation failed\n", 7) : 0;
  }
  if (c & kPropLipophilic) return fail("\nLipophilic potential calculation not supported\n", 7);
  if ((c & kPropPotential) && (c & kPropGradient)) {
    if (!e.gridElpotGradient) return unavailable("The electrostatic potential gradient", 7);
    return e.gridElpotGradient(run, r, ti, g, t.densityMatrix, t.variant)
               ? fail("\nElectrostatic gradient calculation failed\n", 7)
               : 0;
  }
  if (c & kPropPotential) {
    if (!e.gridElpot) return unavailable("The electrostatic potential", 7);
    return e.gridElpot(run, r, ti, g) ? fail("\nElectrostatic calculation failed\n", 7) : 0;
  }
  if (c & kPropOrbital) {
    // In a request with two or more terms the orbital index is forced to 1, and the change stays
    // in the request's term.
    if (r.termCount() >= 2) t.modelOrIndex = 1;
    if (c & kPropGradient) {
      if (!e.gridMOGradient) return unavailable("The orbital gradient", 7);
      return e.gridMOGradient(run, r, ti, g, nullptr, t.component, t.variant)
                 ? fail("\nMO gradient calculation failed\n", 7)
                 : 0;
    }
    if (!e.gridMO) return unavailable("The molecular orbital", 7);
    return e.gridMO(run, r, ti, g) ? fail("\nMO calculation failed\n", 7) : 0;
  }
  // Prints a message but returns 0, so the request goes on with the grid as it was sized;
  // runRequest has matching branches that make no surface for this code.
  if (c & kPropExtrema1) {
    genericStdout("\nDensity Extrema Search (1) not implemented\n.");
    return 0;
  }
  if (c & kPropExtrema2) {
    genericStdout("\nDensity Extrema Search (2) not implemented\n.");
    return 0;
  }
  if (c & kPropVdw) {
    // The value picks the hook: 0 for the van der Waals surface, 1 for the solvent-excluded one.
    // Anything else stops with status 3 before a hook is chosen, so the two-way choices below are
    // complete.
    if (t.modelOrIndex != 0 && t.modelOrIndex != 1) return fail("No Grid Made", 3);
    const auto& hook = t.modelOrIndex == 0 ? e.vdwSurfaceGrid : e.vdwSurfaceMarbles;
    if (!hook)
      return unavailable(t.modelOrIndex == 0 ? "The van der Waals surface" : "The solvent-excluded surface",
                         7);
    return hook(run, r, ti, g) ? fail("\nVdW surface calculation failure\n", 7) : 0;
  }
  return fail("No Grid Made", 3);
}

// Evaluates property operand `ti` onto the copy of surface one.
int evaluateMappedOperand(GraphicsRun& run, GraphRequest& r, int ti, GraphObject& g) {
  RequestTerm& t = r.terms[size_t(ti)];
  const int c = t.propertyCode;
  const Engines& e = run.engines;
  if (needsWaveFunction(t) && !hasWaveFunction(run, t)) return 7;
  if (needsWaveFunction(t)) numericalSetup(run, t);
  if (c & kPropDensity) {
    if (c & kPropGradient) {
      if (!e.gridDensityGradient) return unavailable("The density gradient", 7);
      return e.gridDensityGradient(run, r, ti, g, t.densityMatrix)
                 ? fail("\nDensity gradient calculation failed\n", 7)
                 : 0;
    }
    if (!e.gridDensity) return unavailable("The electron density", 7);
    return e.gridDensity(run, r, ti, g, (c & kPropFDensity) != 0) ? fail("\nDensity calculation failed\n", 7)
                                                                  : 0;
  }
  if (c & kPropLocalIonization) {
    if (!e.gridLocalIP) return unavailable("The average local ionization energy", 7);
    return e.gridLocalIP(run, r, ti, g) ? fail("\nAvg. local IP calculation failed\n", 7) : 0;
  }
  if (c & kPropLipophilic) return fail("\nlipophilicity potential calculation not supported\n", 7);
  if (c & kPropPotential) {
    if (c & kPropGradient) {
      if (!e.gridElpotGradient) return unavailable("The electrostatic potential gradient", 7);
      return e.gridElpotGradient(run, r, ti, g, t.densityMatrix, t.variant)
                 ? fail("\nElectrostatic gradient calculation failed\n", 7)
                 : 0;
    }
    if (!e.gridElpot) return unavailable("The electrostatic potential", 7);
    return e.gridElpot(run, r, ti, g) ? fail("\nElectrostatic calculation failed\n", 7) : 0;
  }
  if (c & kPropOrbital) {
    if (c & kPropGradient) {
      if (!e.gridMOGradient) return unavailable("The orbital gradient", 7);
      return e.gridMOGradient(run, r, ti, g, nullptr, t.component, t.variant)
                 ? fail("\nMO gradient calculation failed\n", 7)
                 : 0;
    }
    if (!e.gridMO) return unavailable("The molecular orbital", 7);
    if (e.gridMO(run, r, ti, g)) return fail("\nMO calculation failed\n", 7);
    // Mapped orbital values lose their sign, so lobes of opposite phase get the same value: -0.03
    // and 0.03 both become 0.03. Grid operands keep the sign.
    for (float& v : g.values) v = std::fabs(v);
    return 0;
  }
  if (c & kPropObject) {
    // The detailed status appears only in the message. An undefined label, for example, prints 17
    // here but is returned as 7 like other evaluation failures.
    const int s = gridFromObject(run, r, ti, g);
    if (s) {
      jobPrintf("\nGrid-mapping failed (%d)b\n", s);
      return 7;
    }
    return 0;
  }
  return fail("No grid made (2)\n", 3);
}

// An axis counts as unset when both of its bounds are exactly zero. A range of -2 to 0 is a given
// range and is left alone.
bool anyAxisZero(const GraphRequest& r) {
  return (r.xMin == 0 && r.xMax == 0) || (r.yMin == 0 && r.yMax == 0) || (r.zMin == 0 && r.zMax == 0);
}

// With pair set, the builder fills both pointers; otherwise two is left as the caller set it,
// which is null in runRequest. Later steps rely on that and skip a null surface.
int makeSurfaces(GraphicsRun& run, GraphRequest& r, bool pair, GraphObject*& one, GraphObject*& two) {
  const Engines& e = run.engines;
  if (pair) {
    if (!e.isoSurfacePair) return unavailable("The isosurface builder", 8);
    if (e.isoSurfacePair(run, r, one, two)) return fail("\nMarching-cubes failure\n", 8);
  } else {
    if (!e.isoSurface) return unavailable("The isosurface builder", 8);
    if (e.isoSurface(run, r, one)) return fail("\nMarching-cubes failure\n", 8);
  }
  return 0;
}

int estimateBoth(GraphRequest& r, GraphObject* one, GraphObject* two) {
  for (GraphObject* s : {one, two}) {
    if (!s) continue;
    if (estimateNormals(r, *s) != 0) return fail("\nFailure in estimating normals\n", 9);
  }
  return 0;
}

}  // namespace

// Folds the grid terms from left to right with no operator precedence: A op1 B op2 C becomes (A
// op1 B) op2 C. The three outputs are written only after everything has succeeded, including the
// optional grid file, so a failing call leaves the caller's values unchanged.
int runGridRequest(GraphicsRun& run, GraphRequest& r, GraphObject*& resultOut, int& flipOut,
                   int& leadingOut) {
  GraphObject* result = nullptr;
  bool first = true;
  int pending = 0;
  int flip = flipOut, leading = leadingOut;
  for (int ti = 0; ti < r.termCount(); ++ti) {
    RequestTerm& t = r.terms[size_t(ti)];
    if (t.termKind != kGridTerm) continue;
    GraphObject* g = nullptr;
    if (!t.objectLabel.empty()) {
      GraphObject* src = run.objects.find(t.objectLabel);
      if (!src) {
        jobPrintf("\nUndefined label (%s)\n", t.objectLabel.c_str());
        return 17;
      }
      // A labelled operand is worked on as a copy, because g is removed at the end of each pass
      // and the named object must survive for later use.
      if (copyGraphObject(run.objects, g, src) != 0) return fail("\nUnable to copy graphical object\n", 2);
    } else {
      g = run.objects.create();
      g->form = kRegularGrid;
      g->valueType = kFloatValues;
      float box[6] = {r.xMin, r.xMax, r.yMin, r.yMax, r.zMin, r.zMax};
      if (anyAxisZero(r) && t.molecule) {
        float mb[6];
        moleculeBox(*t.molecule, r.size, mb[0], mb[1], mb[2], mb[3], mb[4], mb[5], true);
        // The size factor knows nothing of a van der Waals or probe surface's level: the box
        // reaches it, or the surface is cut open on the box faces.
        const float steps[3] = {r.xStep, r.yStep, r.zStep};
        for (const RequestTerm& u : r.terms)
          if (u.termKind == kGridTerm && (u.propertyCode & kPropVdw) && u.molecule)
            surfaceReachBox(*u.molecule, r.value, steps, mb);
        float* req[6] = {&r.xMin, &r.xMax, &r.yMin, &r.yMax, &r.zMin, &r.zMax};
        // Only unset axes take the molecule's bounds. With x at 0 to 0 and y at -3 to 3, x is
        // replaced and y stays. The bounds are also written back to the request through req, so
        // later operands are sized from the same box, which combining needs: comparable in the
        // field code demands equal bounds.
        for (int a = 0; a < 3; ++a)
          if (box[2 * a] == 0 && box[2 * a + 1] == 0) {
            box[2 * a] = *req[2 * a] = mb[2 * a];
            box[2 * a + 1] = *req[2 * a + 1] = mb[2 * a + 1];
          }
      }
      if (sizeGridFromBox(box[0], box[1], box[2], box[3], box[4], box[5], r, *g, run.maxGridPoints) != 0) {
        // Until it is folded into the result, nothing but this loop refers to g, so each early
        // exit here has to remove it from the object store itself.
        run.objects.remove(g);
        return fail("\nUnable to create grid in graphical object\n", 2);
      }
      if (int s = evaluateGridOperand(run, r, ti, *g)) {
        run.objects.remove(g);
        return s;
      }
    }
    if (first) {
      leading = t.propertyCode;
      // The first operand seeds the accumulator as a separate object, so g can be removed below
      // like any other operand, and the request's label goes on the result alone.
      if (copyGraphObject(run.objects, result, g) != 0) return fail("\nUnable to copy graphical object\n", 2);
      if (!r.label.empty()) result->label = r.label;
      first = false;
    } else if (pending == kNoOperator) {
      run.objects.remove(g);
      return 3;
    } else if (pending == kCorrelation) {
      if (localCorrelation(result, g)) return fail("\nUnable to calculate local correlation\n", 7);
      // A combined grid no longer belongs to one property, so no analytic gradient hook fits it.
      // Marking it as an object sends runRequest to normals estimated from the grid itself.
      leading = kPropObject;
      flip = 1;
    } else if (pending == kPetke) {
      if (petkeSimilarity(result, g))
        return fail("\nUnable to calculate local Petke similarity measure\n", 7);
      leading = kPropObject;
      flip = 1;
    } else {
      if (combineGraphObjects(result, g, pending))
        return fail("\nUnable to perform graphical object operation\n", 7);
      leading = kPropObject;
    }
    if (run.objects.remove(g) != 0) return fail("\nUnable to delete graphical object\n", 2);
    // The operator is stored on its left operand and applied when the next grid term arrives.
    // Terms of other kinds are skipped before this line and so do not disturb it.
    pending = t.nextOperator;
  }
  if (!result) return fail("No Grid Made", 3);
  if (r.has(REQ_WRITE_GRID) && writeGrid(run, r, *result) != 0)
    return fail("\nUnable to write output grid\n", 11);
  resultOut = result;
  flipOut = flip;
  leadingOut = leading;
  return 0;
}

// The stages run in a fixed order, since each feeds the next: the grid or point list, the surface
// cut from it, its normals, the mapped values, then the files. Status 0 means that the requested
// stages ran without a reported failure.
int runRequest(GraphicsRun& run, GraphRequest& r) {
  GraphObject* one = nullptr;
  GraphObject* two = nullptr;
  int flip = 0, leading = 0;
  if (r.has(REQ_GRID)) {
    GraphObject* result = nullptr;
    if (int s = runGridRequest(run, r, result, flip, leading)) return s;
    r.result = result;
  } else if (r.has(REQ_POINT_LIST)) {
    if (r.termCount() < 1 || r.terms[0].termKind != kPointListTerm) return fail("No Grid Made error (2)", 3);
    // A point list takes the place of a surface: one refers directly to the term's own list, so
    // mapped values are stored in that list.
    one = r.terms[0].pointList;
  }
  const bool dual = r.has(REQ_DUAL);
  const bool estimate = r.has(REQ_ESTIMATE_NORMALS);
  if (r.has(REQ_SURFACE)) {
    const RequestTerm* t0 = r.termCount() ? &r.terms[0] : nullptr;
    const Engines& e = run.engines;
    // These are comparisons for equality, not bit tests, so a density gradient does not match here
    // and reaches the branch that estimates normals.
    if (leading == kPropDensity || leading == kPropFDensity) {
      if (int s = makeSurfaces(run, r, dual, one, two)) return s;
      if (estimate) {
        if (int s = estimateBoth(r, one, two)) return s;
      } else {
        for (GraphObject* s : {one, two}) {
          if (!s) continue;
          if (!e.gridDensityGradient) return unavailable("The density gradient", 9);
          if (e.gridDensityGradient(run, r, 0, *s, t0 ? t0->densityMatrix : nullptr))
            return fail("\nError in calculating normals\n", 9);
        }
        // Reverses the normals of a single surface at a negative level, as estimateNormals does by
        // itself when the level is below zero.
        if (!dual && one && r.value < 0) flipNormals(*one);
      }
    } else if (leading == kPropOrbital) {
      // An orbital has lobes of both signs, so a pair is built whether or not the request asks for
      // a dual surface. The writer below treats orbitals as pairs for the same reason.
      if (int s = makeSurfaces(run, r, true, one, two)) return s;
      if (estimate) {
        if (int s = estimateBoth(r, one, two)) return s;
      } else if (one) {
        if (!e.gridMOGradient) return unavailable("The orbital gradient", 9);
        // One call handles both surfaces, with two passed as the extra object. t0 cannot be null
        // here: leading is nonzero only after a grid term has been evaluated, so the request has
        // at least one term.
        if (e.gridMOGradient(run, r, 0, *one, two, t0->component, t0->variant))
          return fail("\nFailure in calculating normals\n", 9);
      }
    } else if (leading == kPropPotential) {
      if (int s = makeSurfaces(run, r, dual, one, two)) return s;
      if (estimate) {
        if (int s = estimateBoth(r, one, two)) return s;
      } else {
        for (GraphObject* s : {one, two}) {
          if (!s) continue;
          if (!e.gridElpotGradient) return unavailable("The electrostatic potential gradient", 9);
          if (e.gridElpotGradient(run, r, 0, *s, t0->densityMatrix, t0->variant))
            return fail("\nFailure in calculating normals\n", 9);
        }
      }
    } else if (leading == kPropLocalIonization || leading == kPropObject || (leading & kPropGradient)) {
      if (int s = makeSurfaces(run, r, dual, one, two)) return s;
      if (int s = estimateBoth(r, one, two)) return s;
    } else if (leading == kPropVdw) {
      if (int s = makeSurfaces(run, r, false, one, two)) return s;
      // The cells cut across the creases where the spheres meet: the van der Waals function's
      // surface goes onto its spheres (the probe function's has no creases to mend).
      if (one && t0 && t0->modelOrIndex == 0 && e.vdwSurfaceRefine)
        if (const int s = e.vdwSurfaceRefine(run, r, 0, *one)) return fail("\nVdW surface calculation failure\n", s);
      if (int s = estimateBoth(r, one, two)) return s;
    } else if (leading == kPropExtrema1) {
      genericStdout("\nExtrema Surfaces not implemented\n.");
    } else {
      return fail("No Surface Made", 3);
    }
  }
  // Only correlation and Petke grids set flip. For a single surface the test on the level avoids a
  // double reversal: estimateNormals has already turned the normals when the level is negative, so
  // only a positive level is flipped here. In the dual case surface one is flipped whatever the
  // level.
  if (flip) {
    if (dual) {
      if (one) flipNormals(*one);
    } else if (one && r.value > 0) {
      flipNormals(*one);
    }
  }
  if (r.has(REQ_PROPERTY)) {
    if (!one) return fail("\nUnable to copy graphical object\n", 2);
    int pending = 0;
    for (int ti = 0; ti < r.termCount(); ++ti) {
      if (r.terms[size_t(ti)].termKind != kPropertyTerm) continue;
      GraphObject* copy = nullptr;
      if (copyGraphObject(run.objects, copy, one) != 0) return fail("\nUnable to copy graphical object\n", 2);
      const size_t n = size_t(std::max(one->pointCount, 0));
      // The copy supplies the points, but its old values and normals are cleared so that the
      // evaluator starts from zero. The length is capped by each array's size because an array may
      // be shorter than the point count.
      for (auto* a : {&copy->values, &copy->normalX, &copy->normalY, &copy->normalZ})
        if (!a->empty()) std::fill(a->begin(), a->begin() + std::min(n, a->size()), 0.0f);
      if (copy->values.size() < n) copy->values.resize(n, 0.0f);
      if (int s = evaluateMappedOperand(run, r, ti, *copy)) {
        run.objects.remove(copy);
        return s;
      }
      if (pending == kNoOperator) {
        one->values.resize(std::max(one->values.size(), n));
        std::copy(copy->values.begin(), copy->values.begin() + long(n), one->values.begin());
      } else if (pending == kCorrelation) {
        // Correlation needs a window of grid neighbours, which the points of a surface do not
        // have. Both similarity measures are refused here, and the copy is removed first so that
        // it does not stay in the store.
        run.objects.remove(copy);
        return fail("\nLocal correlation cannot be mapped directly\n", 7);
      } else if (pending == kPetke) {
        run.objects.remove(copy);
        return fail("\nPetke similarity measure cannot be mapped directly\n", 7);
      } else if (combineGraphObjects(one, copy, pending)) {
        run.objects.remove(copy);
        return fail("\nUnable to perform graphical object operation\n", 7);
      }
      if (run.objects.remove(copy) != 0) return fail("\nUnable to delete graphical object\n", 2);
      pending = r.terms[size_t(ti)].nextOperator;
    }
  }
  // Gradient codes carry two bits and would match no case in the switch below. They are written
  // like combined objects, as a pair or a single surface depending on dual.
  if (leading & kPropGradient) leading = kPropObject;
  // A volume request replaces the surface output; the two are never both written. A point list
  // request without a volume matches neither branch and can be written only by the list writer
  // further down.
  if (r.has(REQ_VOLUME)) {
    if (writeVolume(run, r, 0) != 0) return fail("Unable to write volume\n", 11);
  } else if (r.has(REQ_GRID)) {
    switch (leading) {
      case kPropDensity:
      case kPropFDensity:
      case kPropVdw:
      case kPropLocalIonization:
      case kPropPotential:
      case kPropObject:
        if (dual) {
          if (writeSurfacePair(run, r, 0, one, two) != 0) return fail("Unable to write double object\n", 11);
        } else {
          if (!one || writeSurface(run, r, 0, *one) != 0) return fail("Unable to write single object\n", 11);
        }
        break;
      case kPropOrbital:
        if (writeSurfacePair(run, r, 0, one, two) != 0) return fail("Unable to write double object\n", 11);
        break;
      case kPropExtrema1:
        // No surface is made for extrema; there is nothing to write.
        if (!one) {
          // Unlike the other cases, a failure here prints its message and leaves the status alone,
          // so an extrema request can still end with 0.
          genericStdout("Unable to write single object\n");
        } else if (writeSurface(run, r, 0, *one) != 0) {
          genericStdout("Unable to write single object\n");
        }
        break;
      default: jobPrintf("Don't know how to write this format (%d)\n", leading); return 3;
    }
  }
  if (r.has(REQ_WRITE_SURFACE)) {
    if (!one || writePointList(run, r, *one) != 0) return fail("Unable to write list\n", 11);
  }
  return 0;
}

// Frees what a finished request owns, while labelled objects stay in the store for later requests
// to name. Pointers are cleared after removal, so a second call does not remove the same object
// again. The first failing removal ends the work and returns its status.
int releaseRequestObjects(GraphicsRun& run, GraphRequest* r) {
  if (!r) return 0;
  if (r->result && r->label.empty()) {
    if (int s = run.objects.remove(r->result)) return s;
    r->result = nullptr;
  }
  for (auto& t : r->terms) {
    if (t.pointList && !t.pointList->hasLabel()) {
      if (int s = run.objects.remove(t.pointList)) return s;
      t.pointList = nullptr;
    }
  }
  return 0;
}

}  // namespace qv::graphics
