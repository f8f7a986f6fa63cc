// The structure text as the model's save/read-as-text interface (cloning, tautomers): the
// formats layer sits above the model, so it registers itself there.
#pragma once

namespace qv::formats {

// Installs the structure text writer and reader as the model's StructureTextIO (idempotent).
void registerModelStructureText();

}  // namespace qv::formats
