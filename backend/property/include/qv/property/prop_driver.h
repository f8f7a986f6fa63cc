// The properties back end's run: the input deck's keywords and property section, the archive,
// and the analyses in their fixed order; results go to the global property dictionary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/property/job_archive.h"
#include "qv/property/prop_deck.h"
#include "qv/property/prop_keywords.h"
#include "qv/property/prop_stop.h"

namespace qv::property {

// The whole run on deck and archive text already read, as stages over the run and the stage
// records; stops through PropStop.
void propdriver(common::BackendRun& run, const PropDeck& deck, JobArchive& archive);

}  // namespace qv::property
