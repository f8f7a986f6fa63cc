// Request texts ("surface=density property=potential value=0.002 resolution=Medium pending") and
// entity descriptions ("TYPE=density~PROP=potential~ISOVAL=0.002~DMODE=3~REZ=Medium~..."): the
// two small languages surfaces are asked for and remembered in. Plain std::string, no length
// limits.
#pragma once

#include <optional>
#include <string>

namespace qv::surfaces {

// Status codes of a request's data.
inline constexpr int kStatusUnknown = 0, kStatusFailed = 1, kStatusPending = 2, kStatusCompleted = 3;
// "unknown", "failed", "pending", "completed"; "unknown" outside 0..3.
const char* statusWord(int status);

// Cuts a status word (pending, completed, failed; lower case or capitalised) and the blanks
// before it off text and returns its code; 0 with text unchanged when there is none.
int cutStatusWord(std::string& text);

// The value of a key= item found by exact-case search, up to the first blank or tab; none when
// absent or empty.
std::optional<std::string> itemValue(const std::string& text, const std::string& key);
// The same found without regard to case; the value's position, or -1 with out empty.
int findItemValue(const std::string& text, const std::string& key, std::string& out);

// Orbital names: the brace form homo{-1} and the bar form |HOMO-1|.
std::string addBraces(const std::string& text);
std::string removeBraces(const std::string& text);
std::string addRequestBraces(const std::string& request);
std::string removeRequestBraces(const std::string& request);
std::string barForm(const std::string& text, bool on);
// Upper case and in bars for an orbital (|HOMO-1|), else lower case.
std::string propertyDisplayForm(const std::string& text);
bool isOrbital(const std::string& text);
// The unit of a property's values as the graphics back end writes them: "kcal/mol" for the
// potential, "eV" for the local ionization energy; empty for densities and orbitals (atomic units).
const char* propertyUnit(const std::string& property);
// The kind word of a volume request: the value after the first '=', a signed orbital offset in
// square brackets (homo-1 -> homo[-1]).
std::string volumeKindWord(const std::string& request);

// Descriptions. A value runs from after the key to the next tilde.
std::optional<std::string> descriptionValue(const std::string& description, const std::string& key);
// Sets or adds one item, rewriting the description in the canonical key order; keys outside the
// table are dropped and cannot be set (the description is returned unchanged).
std::string setDescriptionValue(const std::string& description, const std::string& key, const std::string& value);
// Whether two descriptions ask for the same surface (TYPE=, PROP=, ISOVAL=, REZ= compared
// without case, missing values as their defaults).
bool sameSurface(const std::string& a, const std::string& b);
// The description of a new entity for a request; kindWord holds "slice", "volume" or
// "surface", or is empty. Empty for an empty request.
std::string descriptionFromRequest(const std::string& request, const std::string& kindWord);

}  // namespace qv::surfaces
