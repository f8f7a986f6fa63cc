// Built-in MMFF94 typing rules in the compact notation, read into rule rows when the program is
// compiled: a malformed row stops the build.
#include "rule_tables_text.h"

#include "rule_notation.h"

#include <string_view>

namespace qv::typing {

namespace {

// Turns the typing rules, written as text, into constant rule arrays and publishes each as a
// pointer and a count, which builtInMmffRules copies into vectors. Data passes through three
// matching declarations per table: the text, the array parsed from it and the RuleRows view; a new
// table needs all three and an extern in the header. In a row, x3 s2(N) d1(O) asks for three
// counted bonds, two single with an N among those partners, and one double to O; ^41 asks for a
// partner of type 41. Adjacent literals join without newlines, so the semicolon separates rows.
// The aromatic descriptors skip the parser and are plain structs.
constexpr std::string_view genTypeMapText =
    "0 **** 0: any x0;"
    "1 CR 1: C x4 s4;"
    "2 CHR3 1: C x4 s4(H,NONH,NONH,NONH);"
    "3 CH2R 1: C x4 s4(H,H,NONH,NONH);"
    "4 CH3R 1: C x4 s4(H,H,H,NONH);"
    "5 CH4 1: C x4 s4(H,H,H,H);"
    "6 C=C 2: C x3 s2 d1(C);"
    "7 CBx 37: C x3 s1 a2;"
    "8 CBx 37: C x3 a3;"
    "9 CBxC 37: C x3 s1 a2(C,C);"
    "10 CBxC 37: C x3 a3(C,C);"
    "11 CBxN 37: C x3 a3(C,N);"
    "12 CB2 37: C x3 a3(C,C,C);"
    "13 CSP2 2: C x3 s2 d1;"
    "14 C=O 3: C x3 s2 d1(O);"
    "15 C=N 3: C x3 s2 d1(N);"
    "16 CGD 3: C x3 s2(N,N) d1(N);"
    "17 C=OR 3: C x3 s2(H) d1(O);"
    "18 C=OR 3: C x3 s2(C,C) d1(O);"
    "19 C=ON 3: C x3 s2(N) d1(O);"
    "20 CONN 3: C x3 s2(N,N) d1(O);"
    "21 COO_ 3: C x3 s2(O) d1(O);"
    "22 COON 3: C x3 s2(O,N) d1(O);"
    "23 COOO 3: C x3 s2(O,O) d1(O);"
    "24 C=OS 3: C x3 s2(S) d1(O);"
    "25 C=S 3: C x3 s2 d1(S);"
    "26 C=SN 3: C x3 s2(N) d1(S);"
    "27 CSO2 3: C x3 s2 d1(S);"
    "28 CSS 3: C x3 s2(S) d1(S);"
    "29 C=P 3: C x3 s2 d1(P);"
    "30 CSP 4: C x2 s1 t1;"
    "31 =C= 4: C x2 d2;"
    "32 CO2M 41: C x3 s1 a2(O,O);"
    "33 CO2M 41: C x3 s1 d2(O,O);"
    "34 CS2M 41: C x3 s1 d2(S,S);"
    "35 CS2M 41: C x3 s1 a2(S,O);"
    "36 CS2M 41: C x3 s1 a2(S,S);"
    "37 CS2M 41: C x3 s1 d2(O,S);"
    "38 CO2M 41: C x3 a3(O,O);"
    "39 CO2M 41: C x3 a3(O,S);"
    "40 CNN+ 57: C x3 s1 a2(N,N);"
    "41 CNN+ 57: C x3 a3(N,N,N);"
    "42 C% 60: C x1 t1(N);"
    "43 CIM+ 80 [stop];"
    "44 CB 37 [stop];"
    "45 C5 78 [stop];"
    "46 -O- 6: O x2 s2;"
    "47 OR 6: O x2 s2(C);"
    "48 ON 6: O x2 s2(N);"
    "49 -OS 6: O x2 s2(S);"
    "50 -OP 6: O x2 s2(P);"
    "51 O= 7: O x1 d1;"
    "52 O=C 7: O x1 d1(C);"
    "53 O=N 7: O x1 d1(N);"
    "54 O=S 7: O x1 d1(S);"
    "55 O- 32: O x1 s1(NONH);"
    "56 O- 32: O x1 a1;"
    "57 ONX 32: O x1 s1(N);"
    "58 O-S 32: O x1 s1(S);"
    "59 O-S 32: O x1 a1(S);"
    "60 OP 32: O x1 s1(P);"
    "61 OP 32: O x1 d1(P);"
    "62 OP 32: O x1 a1(P);"
    "63 OCl 32: O x1 s1(Cl);"
    "64 OCl 32: O x1 a1(Cl);"
    "65 OM 35: O x1 s1(C);"
    "66 OH- 35: O x1 s1(H);"
    "67 O+ 49: O x3 s3;"
    "68 O=+ 51: O x2 s1 d1(NONH);"
    "69 OH2 70: O x2 s2(H,H);"
    "70 OFUR 59: O x2 a2(NONH,NONH);"
    "71 OFUR 59 [stop];"
    "72 NR 8: N x3 s3;"
    "73 NH3 8: N x3 s3(H,H,H);"
    "74 NR 8: N x3 s3(H,H,NONH);"
    "75 NR2 8: N x3 s3(H,NONH,NONH);"
    "76 NR3 8: N x3 s3(NONH,NONH,NONH);"
    "77 NR3 8: N x3 s1 a2;"
    "78 N=C 9: N x2 s1 d1(C);"
    "79 N=N 9: N x2 s1 d1(N);"
    "80 N=S 9: N x2 s1 d1(S);"
    "81 NR+ 34: N x4 s4;"
    "82 NR+ 34: N x4 s3 d1(N);"
    "83 NSP 42: N x1 t1;"
    "84 NO2 45: N x3 s1 a2(O,O);"
    "85 NO2 45: N x3 s1 d2(O,O);"
    "86 NO2 45: N x3 s2(O) d1(O);"
    "87 NO3 45: N x3 s1(O) a2(O,O);"
    "88 N=O 46: N x2 s1 d1(O);"
    "89 NAZT 47: N x1 d1(N);"
    "90 NAZT 47: N x1 a1(N);"
    "91 =N= 53: N x2 d2(N);"
    "92 =N= 53: N x2 d1 t1(N);"
    "93 N+=C 54: N x3 s2 d1(C);"
    "94 N+=C 54: N x3 s2(C) d1(C);"
    "95 N+=C 54: N x3 s2 a1(C);"
    "96 N+=C 54: N x3 s1 a2(C);"
    "97 N+=C 54: N x3 s1 a2(C,C);"
    "98 N2OX 67: N x3 s1 d2(O,C);"
    "99 N+=N 54: N x3 s2 d1(N);"
    "100 NM 62: N x2 s2;"
    "101 NPYD 38: N x2 a2;"
    "102 NPD+ 58 [stop];"
    "103 N5A 65 [stop];"
    "104 N5B 66 [stop];"
    "105 N5M 76 [stop];"
    "106 N5 79 [stop];"
    "107 NIM+ 81 [stop];"
    "108 N5A+ 81 [stop];"
    "109 N5B+ 81 [stop];"
    "110 N5+ 81 [stop];"
    "111 N5AX 82 [stop];"
    "112 N5BX 82 [stop];"
    "113 N5OX 82 [stop];"
    "114 S 15: S x2 s2;"
    "115 S 15: S x2 s2(NONH,NONH);"
    "116 S=C 16: S x1 d1(C);"
    "117 S=O 17: S x3 s2 d1(O);"
    "118 >S=N 17: S x3 s2 d1(N);"
    "119 SO2 18: S x4 s2 d2(O,O);"
    "120 SO3 18: S x4 s2(O) d2(O,O);"
    "121 SO3 18: S x4 s3(O,O) d1(O);"
    "122 SO3 18: S x3 s4(O,O,O);"
    "123 SO3 18: S x4 s1 a3(O,O,O);"
    "124 SO4 18: S x4 s2(O,O) d2(O,O);"
    "125 =SO2 18: S x3 d3(O,O,C);"
    "126 SNO 18: S x4 s2 d2(O,N);"
    "127 SM 72: S x1 s1;"
    "128 S-P 72: S x1 s1(P);"
    "129 S=P 72: S x1 d1(P);"
    "130 SSOM 73: S x3 s1 d2(O,S);"
    "131 SO2M 73: S x3 s1 d2(O,O);"
    "132 =S=O 74: S x2 d2(O);"
    "133 STHI 44: S x2 a2(NONH,NONH);"
    "134 STHI 44 [stop];"
    "135 PTET 25: P x4 s4;"
    "136 PTET 25: P x4 s3 d1;"
    "137 PO 25: P x4 s3 a1(O);"
    "138 PO 25: P x4 s3 d1(O);"
    "139 PO2 25: P x4 s2 d2(O,O);"
    "140 PO2 25: P x4 s2 a2(O,O);"
    "141 PO3 25: P x4 s1 d3(O,O,O);"
    "142 PO3 25: P x4 s1 a3(O,O,O);"
    "143 PO4 25: P x4 d4(O,O,O,O);"
    "144 PO4 25: P x4 a4(O,O,O,O);"
    "145 P 26: P x3 s3;"
    "146 -P=C 75: P x3 s2 d1(C);"
    "147 -P=C 75: P x2 s1 d1(C);"
    "148 ENDP 0 [stop];"
    "149 F 11: F x1 s1(MMFFA);"
    "150 F- 89: F x0;"
    "151 CL 12: Cl x1 s1(MMFFA);"
    "152 CL- 90: Cl x0;"
    "153 CLO4 77: Cl x4 s4(O);"
    "154 CLO4 77: Cl x4 a4(O);"
    "155 BR 13: Br x1 s1(MMFFA);"
    "156 BR- 91: Br x0;"
    "157 I 14: I x1 s1(MMFFA);"
    "158 ENDH 0 [stop];"
    "159 END1 0 [end of stage 0];"
    "160 C=S=O 3: C x3 s2 d1(^74);"
    "161 CS2M 41: C x3 s2(^72) d1(^72);"
    "162 CS2M 41: C x3 s2(^72) d1(^16);"
    "163 CNN+ 57: C x3 s2(N) d1(^54);"
    "164 CNN+ 57: C x3 s1 a2(^54,^54);"
    "165 CNN+ 57: C x3 a3(^54,^54);"
    "166 CNN+ 57: C x3 s3(^8,^8);"
    "167 [stop];"
    "168 OC=x 6: O x2 s2(^3);"
    "169 ONO2 6: O x2 s2(^45);"
    "170 ON=O 6: O x2 s2(^46);"
    "171 O=S= 7: O x1 s1 d1(^74);"
    "172 O2CM 32: O x1 s1(^41);"
    "173 O2CM 32: O x1 d1(^41);"
    "174 O2CM 32: O x1 a1(^41);"
    "175 O2N 32: O x1 s1(^45);"
    "176 O2N 32: O x1 d1(^45);"
    "177 O2N 32: O x1 a1(^45);"
    "178 OM 35: O x1 s1(^1);"
    "179 OM2 35: O x1 s1(^2);"
    "180 OM2 35: O x1 s1(^3);"
    "181 OM2 35: O x1 s1(^9);"
    "182 OM2 35: O x1 s1(^10);"
    "183 O2S 32: O x1 d1(^18);"
    "184 OSMS 32: O x1 s1(^73);"
    "185 OSMS 32: O x1 d1(^73);"
    "186 [stop];"
    "187 NC=x 10: N x3 s3(^3);"
    "188 NC=x 10: N x3 s3(^2);"
    "189 NC=x 10: N x3 s3(^37);"
    "190 NC=O 10: N x3 s3(^41);"
    "191 NC%C 40: N x3 s3(^4);"
    "192 NO2 45: N x3 s3(^32,^32);"
    "193 NO2 45: N x3 s2(^32) d1(^7);"
    "194 NO2 45: N x3 s1 a2(^32,^32);"
    "195 NO3 45: N x3 s3(^32,^32,^6);"
    "196 NO3 45: N x3 s1(^6) a2(^32,^32);"
    "197 NR% 61: N x2 s1 t1(^60);"
    "198 NR% 61: N x2 s1 t1(N);"
    "199 N2OX 67: N x3 s2(^32) d1(N);"
    "200 N2OX 67: N x3 s2(^32) d1(C);"
    "201 N2OX 67: N x3 s1(^32) a2;"
    "202 N3OX 68: N x4 s4(^32);"
    "203 NM 62: N x2 s1 d1(^34);"
    "204 NPOX 69 [stop];"
    "205 SNO 18: S x4 s4(^32,N);"
    "206 SO2 18: S x4 s2 a2(O,O);"
    "207 SO2 18: S x4 s4(^32,^32);"
    "208 SO2N 18: S x4 s2(^8) d2(O);"
    "209 SO2N 18: S x4 s4(^8,^32,^32);"
    "210 SO2N 18: S x4 s2(^8) a2(^32,^32);"
    "211 SSMO 72: S x1 s1(^73);"
    "212 SSMO 72: S x1 d1(^73);"
    "213 S=O 17: S x3 s3(^32);"
    "214 SO2M 73: S x4 s4(^32,^32,^32,^32);"
    "215 SO2M 73: S x4 a4(^32,^32,^32,^32);"
    "216 SO2M 73: S x3 s3(^32,^32);"
    "217 SO2M 73: S x3 s1 a2(^32,^32);"
    "218 SO3 18: S x4 s4(^32,^32,^32);"
    "219 SO3 18: S x4 s1 a3(^32,^32,^32);"
    "220 =SO2 18: S x3 s2(^32,^32) d1(C);"
    "221 SSOM 73: S x3 s3(^32,^72);"
    "222 SSOM 73: S x3 s1 a2(^32,^72);"
    "223 END2 0 [end of stage 1];"
    "224 CO2M 41: C x3 s2(^35) d1(^7);"
    "225 CO2M 41: C x3 s3(^35,^35);"
    "226 CS2M 41: C x3 s2(^72) d1(^72);"
    "227 CS2M 41: C x3 s3(^72,^72);"
    "228 CO2M 41: C x3 s2(^35) d1(^72);"
    "229 CO2M 41: C x3 s2(^72) d1(^35);"
    "230 CO2M 41: C x3 s3(^35,^72);"
    "231 OM2 35: O x1 s1(^10);"
    "232 O=S 7: O x1 s1(^17);"
    "233 NC=N 40: N x3 s3(^57);"
    "234 NSO2 43: N x3 s3(^18);"
    "235 S2CM 72: S x1 s1(^41);"
    "236 S2CM 72: S x1 d1(^41);"
    "237 S2CM 72: S x1 a1(^41);"
    "238 END3 0 [end of stage 2];"
    "239 CGD+ 57: C x3 a3(^56,^56,^56);"
    "240 CGD+ 57: C x3 s2(^56,^56) d1(^56);"
    "241 CGD+ 57: C x3 s3(^56,^56,^56);"
    "242 NC=C 40 pr3: N x3 s3(^37,H,H);"
    "243 NC=C 40 pr3: N x3 s3(^37,^1,H);"
    "244 NC=C 40 pr3: N x3 s3(^39);"
    "245 NR 8 pr3: N x3 s3(^39,H,H);"
    "246 NR 8: N x3 s3(^39);"
    "247 =N= 53: N x2 s1(^62) t1(^42);"
    "248 N=N 9: N x2 s2(^53);"
    "249 NAZT 47: N x1 t1(^53);"
    "250 =N= 53: N x2 a2(N,^47);"
    "251 N=N 9: N x2 s1 a1(^53);"
    "252 NC=z 10: N x3 s3(^41);"
    "253 O2CM 32: O x1 s1(^41);"
    "254 SI 19: Si x4 s4;"
    "255 FE+3 88: Fe x0;"
    "256 FE+2 87: Fe x0;"
    "257 LI+ 92: Li x0;"
    "258 NA+ 93: Na x0;"
    "259 K+ 94: K x0;"
    "260 ZN+2 95: Zn x0;"
    "261 CA+2 96: Ca x0;"
    "262 CU+1 97: Cu x0;"
    "263 CU+2 98: Cu x0;"
    "264 MG+2 99: Mg x0;"
    "265 END4 0 [table end];";
// These patterns describe the atom that carries the hydrogen, not the hydrogen, so the heavy atoms
// need their types first. Water shows the path: its oxygen becomes type 70 by row 69 of
// genTypeMapText, and ^70 in row 3 then gives the hydrogen type 31. Row 2 also fits that oxygen,
// since it asks only for two single bonds; the rows on oxygen types 70, 49, 51 and 35 come after
// it as narrower cases. Rows 18 to 20 and 24 test types 55, 56, 58 and 81, which come from the
// st7, st8 and aromatic tables.
constexpr std::string_view hTypeMapText =
    "0 H_ 5: any x>=1;"
    "1 HC 5: C x>=1;"
    "2 HOR 21: O x2 s2;"
    "3 HOH 31: ^70;"
    "4 HO+ 50: ^49;"
    "5 HO=+ 52: ^51;"
    "6 HOM 21: ^35;"
    "7 HNR 23: ^8;"
    "8 HN= 27: ^9;"
    "9 HNx= 28: ^10;"
    "10 HNCC 28: ^40;"
    "11 HNC% 28: ^42;"
    "12 HNSO 28: ^48;"
    "13 HNx 28: ^43;"
    "14 HNR+ 36: ^34;"
    "15 HPYL 23: ^39;"
    "16 HN=O 23: N x2 s1(H) d1(O);"
    "17 HN+ 36: ^54;"
    "18 HNN+ 36: ^55;"
    "19 HGD+ 36: ^56;"
    "20 HPD+ 36: ^58;"
    "21 HNM 23: ^62;"
    "22 HNOX 23: ^67;"
    "23 HNOX 23: ^68;"
    "24 HN5+ 36: ^81;"
    "25 HS 71: S x>=1;"
    "26 HS- 71: S x1 s2;"
    "27 HSP2 28: S x2 s2 d1;"
    "28 HS=N 71: S x4 s3 d1(N);"
    "29 HS=N 71: S x3 s2 d1(N);"
    "30 HP 71: P x>=1;"
    "31 HSi 5: Si x>=1;"
    "32 HX 5: Cl x>=1;"
    "33 HX 5: F x>=1;"
    "34 HX 5: I x>=1;"
    "35 HX 5: Br x>=1;"
    "36 [table end];"
    "37 ENDHs 0 [table end];";
// Here the pattern describes the atom on the far side of the oxygen, two bonds from the hydrogen.
// In an acid group H-O-C(=O) the carbon has x3, two single bonds with an O among them and a double
// bond to O, so row 0 gives the hydrogen type 24; with a double bond to C instead, row 1 gives 29.
// The nine rows, both end rows included, equal the minimum size that builtInMmffRules passes for
// this table.
constexpr std::string_view hoTypeMapText =
    "0 HOCO 24: C x3 s2(O) d1(O);"
    "1 HOCC 29: C x3 s2(O) d1(C);"
    "2 HOCC 29: C x3 s1(O) a2(C);"
    "3 HOCN 29: C x3 s2(O) d1(N);"
    "4 HOCN 29: C x3 s1(O) a2(N);"
    "5 HOS 33: S x>=1;"
    "6 HOP 24: P x>=1;"
    "7 [table end];"
    "8 ENDHOs 0 [table end];";
// Ring size is not part of these patterns: rows 0 and 1 both ask for C x4 s4 yet give types 20 and
// 22, and rows 2 and 4 share a pattern with types 30 and 172. A pattern match alone therefore
// cannot choose the row, and its position in the table carries meaning. Inserting or reordering
// rows changes what an index refers to.
constexpr std::string_view stCringsText =
    "0 CR4R 20 pr1: C x4 s4;"
    "1 CR3R 22 pr2: C x4 s4;"
    "2 CE4R 30: C x3 s2 d1;"
    "3 C3c+ 171 pr2: C x4 s4(^170);"
    "4 C3d+ 172: C x3 s2 d1;"
    "5 [stop];"
    "6 Ering 0 [table end];";
// Unlike st1 to st7, these patterns describe the atom that receives the type, so an N row gives a
// nitrogen type and the C rows 5 and 6 aside, the element tells which atoms a row is for. Rows 0
// and 1 have the same pattern, type and priority and differ only in name, so the pattern cannot
// decide between NC=N and NC=C.
constexpr std::string_view st8Text =
    "0 NC=N 40 pr3: N x3 s3(C);"
    "1 NC=C 40 pr3: N x3 s3(C);"
    "2 NN=C 10: N x3;"
    "3 NPOX 69: N x3 d1(^32) a2(C);"
    "4 NIM+ 81: N x3 a3(C);"
    "5 CIM+ 80: C x3 a3(N,N);"
    "6 NCN+ 55: N x3 s3(N);"
    "7 N+=C 54: N x3 s2 d1(C);"
    "8 C=N+ 3: C x3 s2 d1(N);"
    "9 NSSO 43: N x2 s1(^18) d1(^17);"
    "10 NSO 48: N x2 s2(^18);"
    "11 [stop];"
    "12 ENDst8 0 [table end];";
// The pattern is that of the central carbon, while the types 55 and 56 go to its nitrogens. A
// carbon with two single bonds and one double, all to N, fits row 10 and gives 56, but it also
// fits row 7, whose lists name just one N for each bond kind; the order of the rows therefore
// matters. Type 56 is what rows 239 to 241 of genTypeMapText look for when they type the carbon as
// CGD+. Rows 12 to 15 carry the type -1 instead of a real type number.
constexpr std::string_view st7Text =
    "0 NCN+ 55: C x3 s3(^54,^55);"
    "1 NCN+ 55: C x3 s2(^54) d1(^55);"
    "2 NCN+ 55: C x3 s2(^40) d1(^55);"
    "3 NCN+ 55: C x3 s2(^8) d1(^55);"
    "4 NCN+ 55: C x3 s2(^54) d1(^54);"
    "5 NCN+ 55: C x3 s2(^40) d1(^54);"
    "6 NCN+ 55: C x3 s2(^8) d1(^54);"
    "7 NCN+ 55: C x3 s2(N) d1(N);"
    "8 NCN+ 55: C x3 s1 a2(N,N);"
    "9 NGD+ 56: C x3 s3(N,N,N);"
    "10 NGD+ 56: C x3 s2(N,N) d1(N);"
    "11 NGD+ 56: C x3 a3(^55,^55,^55);"
    "12 XXX+ -1: C x3 s1(N) a2(N,N);"
    "13 XXX+ -1: C x3 s1(N) a2(C,N);"
    "14 XXX+ -1: C x3 s1(N) a2(C,C);"
    "15 XXX+ -1: C x3 s1(N) a2(C,C);"
    "16 [stop];"
    "17 ENDst7 0 [table end];";
// A single rule with no end row after it, as in the five tables that follow: a search that runs
// until it meets a marker would leave the table. The pattern and type equal those of row 41 in
// genTypeMapText, but the name is CGD+ and the row has priority 4.
constexpr std::string_view CGDpText = "0 CGD+ 57 pr4: C x3 a3(N,N,N);";
// NCNpText uses this same pattern for type 55. The nitrogen's own bonds cannot separate 55 from
// 56; that depends on the carbon it is bonded to.
constexpr std::string_view NGDpText = "0 NGD+ 56 pr4: N x3 s3(C);";
// The list names two N of three aromatic bonds and leaves the third open, so a carbon with three N
// partners, the case of CGDpText, fits this rule as well.
constexpr std::string_view CNNpText = "0 CNN+ 57 pr4: C x3 a3(N,N);";
constexpr std::string_view NCNpText = "0 NCN+ 55 pr4: N x3 s3(C);";
constexpr std::string_view NNeNText = "0 NN=N 10 pr2: N x3 s1(N);";
// The same pattern and type as rows 172 and 253 of genTypeMapText. It can fit only once the carbon
// has type 41, so the carbon has to be typed before its oxygens.
constexpr std::string_view O2CMText = "0 O2CM 32: O x1 s1(^41);";
// The pattern is the carbon of an N-C#N group: two counted bonds, one single and one triple to N.
// Type 43 is for the nitrogen on the single bond, which the pattern itself does not name.
constexpr std::string_view st6Text =
    "0 NC%N 43: C x2 s1 t1(N);"
    "1 [stop];"
    "2 ENDst6 0 [table end];";
// Types a nitrogen by the phosphorus it is bonded to. Row 0 reads as four bonds, three single and
// one double: one single bond goes to N, one to an oxygen of type 32, the double bond to another
// of type 32, and the remaining single bond is open. The rows cover the same group drawn with
// single, double or aromatic bonds, and all need the oxygens typed 32 beforehand.
constexpr std::string_view st9Text =
    "0 NPO2 43: P x4 s3(N,^32) d1(^32);"
    "1 NPO2 43: P x4 s4(N,^32,^32);"
    "2 NPO2 43: P x4 s2(N) d2(^32,^32);"
    "3 NPO2 43: P x4 s2(N) a2(^32,^32);"
    "4 [stop];"
    "5 ENDst9 0 [table end];";
// Types a nitrogen by its carbon partner. Rows 1 and 9, with a double bond to O or S, give type 10
// and the others 40; row 1 alone has priority 5, the rest have 3. Rows 2 to 4 test nothing but ^37
// and all give type 40, so only their position or name tells them apart.
constexpr std::string_view st5Text =
    "0 NC=C 40 pr3: C x3 s1 a2;"
    "1 NC=O 10 pr5: C x3 s2 d1(O);"
    "2 NC=C 40 pr3: ^37;"
    "3 NC=C 40 pr3: ^37;"
    "4 NC=N 40 pr3: ^37;"
    "5 NC=C 40 pr3: C x3 s2(N) d1(C);"
    "6 NC=C 40 pr3: C x3 s2(O,N) d1(C);"
    "7 NC=C 40 pr3: C x3 s2(S,N) d1(C);"
    "8 NC=N 40 pr3: C x3 s2 d1(N);"
    "9 NC=S 10 pr3: C x3 s2 d1(S);"
    "10 NC=P 40 pr3: C x3 s2 d1(P);"
    "11 [stop];"
    "12 ENDst5 0 [table end];";
// Types an oxygen by its chlorine. The four oxygens must already have type 32, which rows 63 and
// 64 of genTypeMapText give them, so a match changes the name from OCl to O4CL and leaves the type
// as it was.
constexpr std::string_view st4Text =
    "0 O4CL 32: Cl x4 s4(^32,^32,^32,^32);"
    "1 O4CL 32: Cl x4 a4(^32,^32,^32,^32);"
    "2 [stop];"
    "3 ENDst4 0 [table end];";
// Types an oxygen by its phosphorus. A list may name fewer partners than the bond count, so a
// phosphorus with four single bonds to type 32 oxygens fits row 6 but also rows 0 and 3. Every
// rule gives 32; the choice of row affects the name O2P, O3P or O4P, not the number.
constexpr std::string_view st3Text =
    "0 O2P 32: P x4 s4(^32,^32);"
    "1 O2P 32: P x4 s3(^32) d1(O);"
    "2 O2P 32: P x4 s2 a2(^32,^32);"
    "3 O3P 32: P x4 s4(^32,^32,^32);"
    "4 O3P 32: P x4 s1 a2(^32,^32,^32);"
    "5 O3P 32: P x4 s3(^32,^32) d1(O);"
    "6 O4P 32: P x4 s4(^32,^32,^32,^32);"
    "7 O4P 32: P x4 s3(^32,^32,^32) d1(O);"
    "8 O4P 32: P x4 a2(^32,^32,^32,^32);"
    "9 [stop];"
    "10 ENDst3 0 [table end];";
// Types an oxygen by its sulfur, always as 32 with the name telling the group. Rows 7 and 10 have
// the same pattern under the names O3S and O4S, so the order of the search decides between them.
// Row 4 needs only two double bonds to O, so it also fits before any oxygen has type 32. Row 12 is
// the exception in form: it tests a type and no bonds.
constexpr std::string_view st2Text =
    "0 O2S 32: S x4 s4(^32,^32);"
    "1 O2S 32: S x3 s1(^32) d2(O);"
    "2 O2S 32: S x3 s2(^32,^32) d1(C);"
    "3 O2S 32: S x4 s2 a2(^32,^32);"
    "4 O2S 32: S x4 s2 d2(O,O);"
    "5 O3S 32: S x3 s3(^32,^32,^32);"
    "6 O3S 32: S x3 s2(^32,^32) d1(O);"
    "7 O3S 32: S x4 s2(^32,^32) d2(O,O);"
    "8 O3S 32: S x4 s1 a3(^32,^32,^32);"
    "9 O4S 32: S x4 s4(^32,^32,^32,^32);"
    "10 O4S 32: S x4 s2(^32,^32) d2(O,O);"
    "11 O4S 32: S x4 a4(^32,^32,^32,^32);"
    "12 OSMS 32: ^1;"
    "13 [stop];"
    "14 ENDst2 0 [table end];";
// One group in three drawings: a nitrogen with three type 32 oxygens on single bonds, on aromatic
// bonds, or on two single bonds and a double one.
constexpr std::string_view st1Text =
    "0 O3N 32: N x3 s3(^32,^32,^32);"
    "1 O3N 32: N x3 a3(^32,^32,^32);"
    "2 O3N 32: N x3 s2(^32,^32) d1(^32);"
    "3 [stop];"
    "4 ENDst1 0 [table end];";
// Rows 1 to 8 share one bond pattern and differ only in the L value, and rows 10 and 11 differ
// only in the LP value, so those two fields do the selecting here. The rows have no real type
// number, just -1. The last row is a stop marker and not a table end, unlike the other tables with
// a closing marker.
constexpr std::string_view LigMapText =
    "0 Lig_ -1: any x0;"
    "1 Lge1 -1: any x1 s1(METAL) L1;"
    "2 Lge2 -1: any x1 s1(METAL) L2;"
    "3 Lge3 -1: any x1 s1(METAL) L3;"
    "4 Lge4 -1: any x1 s1(METAL) L4;"
    "5 Lge5 -1: any x1 s1(METAL) L5;"
    "6 Lge6 -1: any x1 s1(METAL) L6;"
    "7 Lge7 -1: any x1 s1(METAL) L7;"
    "8 Lge8 -1: any x1 s1(METAL) L8;"
    "9 LP_ -1: any x0 LP1;"
    "10 LPq -1: any x0 LP-10;"
    "11 LPq -1: any x0 LP-14;"
    "12 ENDL 0 [stop];";

// The text is read twice at compile time: ruleCount yields the array size, which must be a
// constant as it is a template argument, and rulesOf then fills the rows. In this table, rows that
// test ^ types sit behind the stage markers, since a partner's type must exist first: row 160
// looks for type 74, which row 132 gives in stage 0. Rows such as 45, C5 78 [stop], hold a name
// and type without a pattern; that type comes from the aromatic descriptors.
constexpr auto genTypeMapArray = notation::rulesOf<notation::ruleCount(genTypeMapText)>(genTypeMapText);
constexpr auto hTypeMapArray = notation::rulesOf<notation::ruleCount(hTypeMapText)>(hTypeMapText);
constexpr auto hoTypeMapArray = notation::rulesOf<notation::ruleCount(hoTypeMapText)>(hoTypeMapText);
constexpr auto stCringsArray = notation::rulesOf<notation::ruleCount(stCringsText)>(stCringsText);
constexpr auto st1Array = notation::rulesOf<notation::ruleCount(st1Text)>(st1Text);
constexpr auto st2Array = notation::rulesOf<notation::ruleCount(st2Text)>(st2Text);
constexpr auto st3Array = notation::rulesOf<notation::ruleCount(st3Text)>(st3Text);
constexpr auto st4Array = notation::rulesOf<notation::ruleCount(st4Text)>(st4Text);
constexpr auto st5Array = notation::rulesOf<notation::ruleCount(st5Text)>(st5Text);
constexpr auto st6Array = notation::rulesOf<notation::ruleCount(st6Text)>(st6Text);
constexpr auto st7Array = notation::rulesOf<notation::ruleCount(st7Text)>(st7Text);
constexpr auto st8Array = notation::rulesOf<notation::ruleCount(st8Text)>(st8Text);
constexpr auto st9Array = notation::rulesOf<notation::ruleCount(st9Text)>(st9Text);
constexpr auto CGDpArray = notation::rulesOf<notation::ruleCount(CGDpText)>(CGDpText);
constexpr auto NGDpArray = notation::rulesOf<notation::ruleCount(NGDpText)>(NGDpText);
constexpr auto CNNpArray = notation::rulesOf<notation::ruleCount(CNNpText)>(CNNpText);
constexpr auto NCNpArray = notation::rulesOf<notation::ruleCount(NCNpText)>(NCNpText);
constexpr auto NNeNArray = notation::rulesOf<notation::ruleCount(NNeNText)>(NNeNText);
constexpr auto O2CMArray = notation::rulesOf<notation::ruleCount(O2CMText)>(O2CMText);
constexpr auto LigMapArray = notation::rulesOf<notation::ruleCount(LigMapText)>(LigMapText);

}  // namespace

// The view does not own its rows; they are static constants in this file, so the pointer stays
// valid for the whole run. A const object at namespace scope is local to its file by default, and
// it is the extern declaration in the included header that lets builtInMmffRules link to it. That
// function also searches these rows for the end of stage 2, row 238, and sets finalBlockStart to
// 239. The block from there tests types 39 and 56, which no earlier row of this table assigns.
const RuleRows genTypeMapRules{genTypeMapArray.data(), genTypeMapArray.size()};
const RuleRows hTypeMapRules{hTypeMapArray.data(), hTypeMapArray.size()};
const RuleRows hoTypeMapRules{hoTypeMapArray.data(), hoTypeMapArray.size()};
const RuleRows stCringsRules{stCringsArray.data(), stCringsArray.size()};
const RuleRows st1Rules{st1Array.data(), st1Array.size()};
const RuleRows st2Rules{st2Array.data(), st2Array.size()};
const RuleRows st3Rules{st3Array.data(), st3Array.size()};
const RuleRows st4Rules{st4Array.data(), st4Array.size()};
const RuleRows st5Rules{st5Array.data(), st5Array.size()};
const RuleRows st6Rules{st6Array.data(), st6Array.size()};
const RuleRows st7Rules{st7Array.data(), st7Array.size()};
const RuleRows st8Rules{st8Array.data(), st8Array.size()};
const RuleRows st9Rules{st9Array.data(), st9Array.size()};
const RuleRows CGDpRules{CGDpArray.data(), CGDpArray.size()};
const RuleRows NGDpRules{NGDpArray.data(), NGDpArray.size()};
const RuleRows CNNpRules{CNNpArray.data(), CNNpArray.size()};
const RuleRows NCNpRules{NCNpArray.data(), NCNpArray.size()};
const RuleRows NNeNRules{NNeNArray.data(), NNeNArray.size()};
const RuleRows O2CMRules{O2CMArray.data(), O2CMArray.size()};
const RuleRows LigMapRules{LigMapArray.data(), LigMapArray.size()};

// Aromatic descriptors: current-type pattern, rule name, type, priority, element, ring size,
// five-ring position, cation, anion, extra condition.
const AromRowText aromRowsText[] = {
    {"C*", "CB", 37, 0, 6, 6, 0, 0, 0, 0},
    {"N*", "NPYD", 38, 0, 7, 6, 0, 0, 0, 0},
    {"NCN+", "NPD+", 58, 4, 7, 6, 0, 0, 0, 0},
    {"N+=C", "NPD+", 58, 0, 7, 6, 0, 0, 0, 0},
    {"N=+N", "NPD+", 58, 0, 7, 6, 0, 0, 0, 0},
    {"NGD+", "NPD+", 58, 0, 7, 6, 0, 0, 0, 0},
    {"N2OX", "NPOX", 69, 0, 7, 6, 0, 0, 0, 0},
    {"CNN+", "CB+", 37, 7, 6, 6, 0, 0, 0, 0},
    {"C*", "C5", 78, 5, 6, 5, 4, 0, 0, 0},
    {"C*", "C5A", 63, 5, 6, 5, 2, 0, 0, 0},
    {"C*", "C5B", 64, 5, 6, 5, 3, 0, 0, 0},
    {"C5B", "C5", 78, 9, 6, 5, 2, 0, 0, 0},
    {"C5A", "C5", 78, 9, 6, 5, 3, 0, 0, 0},
    {"N*", "NPYD", 38, 0, 7, 5, 0, 0, 0, 0},
    {"N*", "NPYL", 39, 6, 7, 5, 1, 0, 0, 0},
    {"N*", "N5A", 65, 5, 7, 5, 2, 0, 0, 0},
    {"N*", "N5B", 66, 5, 7, 5, 3, 0, 0, 0},
    {"N*", "N5A", 65, 5, 7, 5, 2, 1, 0, 0},
    {"N*", "N5B", 66, 5, 7, 5, 3, 1, 0, 0},
    {"N*", "N5", 79, 5, 7, 5, 4, 1, 0, 0},
    {"N*", "N5", 79, 5, 7, 5, 4, 0, 0, 0},
    {"C*", "C5A", 63, 6, 6, 5, 2, 1, 0, 0},
    {"C*", "C5B", 64, 6, 6, 5, 3, 1, 0, 0},
    {"CNN+", "CIM+", 80, 7, 6, 5, 0, 1, 0, 0},
    {"CGD+", "CIM+", 80, 7, 6, 5, 0, 1, 0, 0},
    {"C=*", "C5", 78, 5, 6, 5, 4, 1, 0, 0},
    {"CCNa", "C5", 78, 5, 6, 5, 4, 1, 0, 0},
    {"CB", "C5", 78, 5, 6, 5, 4, 1, 0, 0},
    {"CB*", "C5", 78, 5, 6, 5, 4, 1, 0, 0},
    {"CSP2", "C5", 78, 5, 6, 5, 4, 1, 0, 0},
    {"N5A", "N5", 79, 5, 7, 5, 3, 0, 0, 0},
    {"N5B", "N5", 79, 5, 7, 5, 2, 0, 0, 0},
    {"N2OX", "N5AX", 82, 7, 7, 5, 2, 0, 0, 0},
    {"N2OX", "N5BX", 82, 7, 7, 5, 3, 0, 0, 0},
    {"N2OX", "N5OX", 82, 7, 7, 5, 4, 0, 0, 0},
    {"NCN+", "NIM+", 81, 5, 7, 5, 0, 1, 0, 0},
    {"NC=*", "NIM+", 81, 5, 7, 5, 0, 1, 0, 0},
    {"NGD+", "NIG+", 81, 5, 7, 5, 0, 1, 0, 0},
    {"NPD+", "NIM+", 81, 5, 7, 5, 0, 1, 0, 0},
    {"N+=*", "N5A+", 81, 5, 7, 5, 2, 0, 0, 0},
    {"N+=*", "N5B+", 81, 5, 7, 5, 3, 0, 0, 0},
    {"N+=*", "N5+", 81, 5, 7, 5, 4, 0, 0, 0},
    {"NPD+", "N5A+", 81, 5, 7, 5, 2, 0, 0, 0},
    {"NPD+", "N5B+", 81, 5, 7, 5, 3, 0, 0, 0},
    {"NPD+", "N5+", 81, 5, 7, 5, 4, 0, 0, 0},
    {"NCN+", "N5A+", 81, 5, 7, 5, 2, 0, 0, 0},
    {"NCN+", "N5B+", 81, 5, 7, 5, 3, 0, 0, 0},
    {"NCN+", "N5+", 81, 5, 7, 5, 4, 0, 0, 0},
    {"NM", "N5M", 76, 5, 7, 5, 1, 0, 1, 0},
    {"NM", "N5M", 76, 5, 7, 5, 2, 0, 1, 0},
    {"NM", "N5M", 76, 5, 7, 5, 3, 0, 1, 0},
    {"NM", "N5M", 76, 5, 7, 5, 4, 0, 1, 0},
    {"N=*", "N5M", 76, 5, 7, 5, 1, 0, 1, 0},
    {"N=*", "N5M", 76, 5, 7, 5, 2, 0, 1, 0},
    {"N=*", "N5M", 76, 5, 7, 5, 3, 0, 1, 0},
    {"N=*", "N5M", 76, 5, 7, 5, 4, 0, 1, 0},
    {"NP*", "N5M", 76, 5, 7, 5, 0, 0, 1, 0},
    {"C*", "C5", 78, 5, 6, 5, 0, 0, 1, 0},
    {"C*", "C5", 78, 5, 6, 5, 2, 0, 1, 0},
    {"C*", "C5", 78, 5, 6, 5, 3, 0, 1, 0},
    {"O*", "OFUR", 59, 0, 8, 5, 0, 0, 0, 0},
    {"O*", "OFUR", 59, 0, 8, 5, 0, 1, 0, 0},
    {"S*", "STHI", 44, 0, 16, 5, 0, 0, 0, 0},
    {"S*", "STHI", 44, 0, 16, 5, 0, 1, 0, 0},
};
// Kept by hand and must equal the number of descriptors above. builtInMmffRules copies this many
// and writes ringSize -1 into the slot after them, so kAromRows has to be at least 65. A value of
// 62 would drop both STHI rows, and a larger one than the array holds would read past its end.
// Descriptor order matters too: the C5B to C5 row works on a name that the row before it assigns.
const int aromRowsCount = 64;

}  // namespace qv::typing
