// The texts a molecule's surfaces travel in: the entity section (descriptions and "@" request
// lines), the data section (header lines "request status~length" each followed by base64 data),
// the request list the graphics back end reads, and the detached graphics file of older documents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "qv/surfaces/entities.h"

namespace qv::surfaces {

// ---- entity section ----
// "BEGINISOENTITY", a description line and "@request" lines an entity, "ENDISOENTITY"; empty
// without entities. A slice moved from where it starts carries its placement as PLACE= (16
// numbers, column-major), a legend changed from its start as LEGEND= (shown, x, y, size), both at
// the end of its description line.
std::string writeEntitySection(const SurfaceSet& set);
// Creates the entities of the text after the begin line. An entity needs one request line or more.
// Adjustable surfaces take PREFISO= as their first surface's iso value; slices take PLACE= and
// LEGEND= (a malformed one is passed over), which leave the description.
int readEntitySection(SurfaceSet& set, const std::string& text);

// ---- data section ----
// "request status~length".
std::string dataHeaderLine(std::string request, int status, int64_t length);
// Whether the record goes into the data section: back-end surfaces an entity owns, volumes an
// entity owns.
bool surfaceQualifies(const SurfaceSet& set, const Surface& s);
bool volumeQualifies(const SurfaceSet& set, const Volume& v);
// Writes the section at out's position: the data of each entry comes from source (the previous
// molecule file) at the record's position, or none (pending, length 0) when withData is false or
// there is no source. Records get their new positions. offset and length of the section come back
// (0, 0 when there is nothing to write). 0 or a write error.
// With openNamed, a record with a data name takes its data from what that opens for the name (a
// package's file, a compound document's stream: a document of another kind saved as a molecule
// file); the caller's opener gives null when there is nothing, and the record goes pending.
using DataOpener = std::function<FILE*(const std::string& dataName)>;
int writeDataSection(SurfaceSet& set, FILE* source, FILE* out, bool withData, int64_t& offset,
                     int64_t& length, const DataOpener& openNamed = {});
// The same selection as header lines only, every length 0.
std::string writeDataHeaders(const SurfaceSet& set);
// Reads the section whose begin line starts at offset: records with data positions. 0, -39 a
// failed seek, 404 a section without end line.
int readDataSection(SurfaceSet& set, FILE* file, int64_t offset);
// Pending records from header lines held in memory (the text after the begin line).
int readDataHeaders(SurfaceSet& set, const std::string& text);
// Re-reads positions and statuses of existing records and recomputes the entities' statuses.
int reloadDataPositions(SurfaceSet& set, FILE* file, int64_t offset);
// target gets source's requests and entities, pending, without data.
int cloneSurfaces(const SurfaceSet& source, SurfaceSet& target);

// ---- request list ----
// Two lines an entry: "request  status" (or "dependent") and the data name. With numbered, the
// entries are named "gr_request.N" first.
std::string composeRequestList(SurfaceSet& set, bool numbered);
// A package's "info": pairs of request and data-name lines; "dependent" requests make entities
// over their volumes. Names stay as written; the data are looked up when shown.
int readRequestList(SurfaceSet& set, const std::string& text);

// ---- detached graphics file ----
// Reads "<document> graphics": 400 when it cannot be opened, else 0 (a short or damaged file ends
// reading). Offsets and lengths are kept only when they lie inside the file.
int readDetachedGraphics(SurfaceSet& set, const std::string& path);

}  // namespace qv::surfaces
