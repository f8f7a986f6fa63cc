// Numerical frequencies as the dispatcher runs them.
#include "frequency_step.h"

#include <optional>
#include <string>
#include <vector>

#include "qv/frequencies/frequency_settings.h"
#include "qv/frequencies/numfreq.h"
#include "qv/frequencies/scf_step.h"
#include "qv/exits/hf_exit.h"
#include "qv/io/archive_file.h"
#include "qv/io/keyword_registry.h"
#include "scf_request.h"

using qv::io::ArchiveExtras;
using qv::io::ArchiveJob;
using qv::io::archivePath;

namespace qv::driver {

frequencies::ScfStepSetup scfStepSetup(JobRecord& job, OrbitalArrays& orbitals, double* scratch,
                                       std::int32_t scratchWords) {
  frequencies::ScfStepSetup s;
  s.run = job.run;
  s.basis = &job.basis;
  s.n = job.n;
  s.elementNumbers = job.mol->elementNumbers;
  s.charge = job.charge;
  s.multiplicity = job.multiplicity;
  s.openShell = job.openShell;
  s.settings = scfSettings(job.settings.scf, {std::nullopt, job.reuseOrbitals});
  s.settings.correlated = false;  // the gradients are HF gradients
  s.mp2 = job.settings.mp2;
  const ScfResources& resources = job.settings.resources;
  s.memoryModel = resources.memoryModel;
  s.jobMemoryWords = resources.jobMemoryWords;
  s.exchRatio = resources.exchangeRatio;
  s.scratch = scratch;
  s.scratchWords = scratchWords;
  // The job's converged orbitals start the first SCF, unless every SCF is to start afresh.
  if (!s.settings.guessAll) {
    s.eigA = orbitals.eigA;
    s.cmoA = orbitals.cmoA;
    s.eigB = orbitals.eigB;
    s.cmoB = orbitals.cmoB;
  }
  return s;
}

void runNumfreq(JobRecord& job, OrbitalArrays& orbitals, std::int32_t scratchWords, double*& hessian) {
  MoleculeBlocks& m = *job.mol;
  const std::int64_t n3 = 3 * static_cast<std::int64_t>(job.n);
  hessian = grabWords(n3 * n3, "QV HESS ");
  double* dipoles = grabWords(n3 * 3, "QV DIP  ");
  double* scratch = grabWords(scratchWords, "QV SCR  ");

  frequencies::ScfStepSetup setup = scfStepSetup(job, orbitals, scratch, scratchWords);
  // The Hessian is a difference quotient of the displaced points' gradients, so their SCFs converge
  // tighter than a lone gradient's, unless the deck set the threshold.
  if (!job.settings.scf.converge)
    setup.settings =
        scfSettings(setup.settings, {io::keywordDefault("CONVERGE", io::KeywordStage::frequencies), false});
  qv::frequencies::ScfEnergyStep step(setup);

  const frequencies::FrequencySettings& settings = job.settings.frequencies;
  frequencies::FreqCheckpoint restart;
  if (settings.restart) restart = frequencies::rstfreq(job.n);
  qv::frequencies::FreqJob freq;
  freq.n = job.n;
  freq.elementNumbers = m.elementNumbers;
  freq.X0 = m.workingXyz;
  freq.symmetry = {job.useSymmetry, job.group, job.order, job.nop, m.NEQA, m.PTRN};
  freq.restart = settings.restart ? &restart : nullptr;
  if (settings.checkpoints) {
    // The checkpoint keeps the reference geometry's orbitals and energies, which the next job
    // (a restart or any other) reads with it.
    freq.checkpoint = [&](const double* H, std::int32_t completed) {
      std::vector<double> rows(H, H + n3 * n3);
      const ArchiveJob head{job.openShell ? 1 : 0, "  INTERMEDIATE ARCHIVE FILE", "  NUMERICAL FREQUENCY:  CHECKPOINT",
                            job.jobType, job.basisName, job.charge, job.multiplicity, completed};
      ArchiveExtras extras;
      extras.nh = static_cast<std::int32_t>(n3);
      extras.hessian = rows.data();
      std::string group = job.group;
      std::int32_t status = 0;
      qv::io::ArchiveWriteContext context{&qv::exits::previousArchive()};
      const bool written =
          wrtarc(head, {job.n, m.elementNumbers, m.workingXyz}, job.basis, job.settings.archive,
                 {job.basis.nbf, job.energies, orbitals.eigA, orbitals.cmoA, orbitals.eigB, orbitals.cmoB},
                 extras, group, job.order, status, {}, &context);
      if (written) job.archiveWritten = true;
      return written ? archivePath("ARCHIVE") : std::string();
    };
  }
  qv::frequencies::numfreq(freq, settings, step, hessian, dipoles);
  freeWords(scratch);
  freeWords(dipoles);
}

}  // namespace qv::driver
