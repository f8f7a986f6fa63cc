// The application's named colours (view, residue, chain and background colours, one per element)
// and their storage: one preference key per colour, named like the colour, holding it as
// lowercase hexadecimal. Packed colours: bits 0-7 red, 8-15 green, 16-23 blue, 24-31 alpha.
#pragma once

#include <cstdint>

namespace qv::appcore {

struct QVRGBColor {
  std::uint32_t color;
  std::uint32_t defaultColor;
  char code[20];
  char name[20];
  float weight;
};

struct Material {
  float ambient, diffuse, specular, emission, shininess, alpha;
};

struct ColorSettings {
  QVRGBColor view[10];     // Plane, Spoke, Positive MO, Negative MO, Surface, Transition, Ribbon,
                           // Valence, Search, H Bond
  QVRGBColor array[62];    // 6 nucleotides, 21 peptides, 4 secondary, 27 chains, 4 backgrounds
  Material materials[7];
};

// process-wide: the colours every view paints with.
extern ColorSettings colorSettings;
extern QVRGBColor atomLUT[104];

inline constexpr int kBackgroundBase = 58;  // "Main" is array[58]

// Resets the view, residue, chain and background colours and the materials to the built-in ones,
// then takes each stored colour (writing the missing ones); atom colours keep their value when
// nothing is stored.
void getColors();
// Stores every colour and synchronises.
void setColors();
void GetColorPref(QVRGBColor& c);
void SetColorPref(const QVRGBColor& c);

// Components 0..255.
inline int redOf(std::uint32_t c) { return c & 0xFF; }
inline int greenOf(std::uint32_t c) { return (c >> 8) & 0xFF; }
inline int blueOf(std::uint32_t c) { return (c >> 16) & 0xFF; }

}  // namespace qv::appcore
