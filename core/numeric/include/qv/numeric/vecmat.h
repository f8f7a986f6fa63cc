// Fixed-size geometry on 3- and 4-vectors and 3 x 3 / 4 x 4 matrices, in a single-precision
// member and a double-precision member (names ending in d).
//
// Matrices are stored by rows (element (i, j) at 3i + j or 4i + j, counted from 0) and vectors
// are row vectors multiplied from the left: the image of v under M is v·M. A 4 x 4 matrix thus has
// the element order of an OpenGL matrix, and the V_Em... members change a caller's matrix as the
// OpenGL current-matrix calls of the same meaning do. Angles are radians. Nothing here keeps state
// or allocates; every member is reentrant. Unless noted, an output may be the same array as an input.
#pragma once

#include <cstdint>

namespace qv::numeric {

// ---- copies and precision conversions (copies: destination first; conversions: source first)
void V_SetMat3(float* dst, const float* src);
void V_SetMat3d(double* dst, const double* src);
void V_SetMat4(float* dst, const float* src);
void V_SetMat4d(double* dst, const double* src);
void V_DtoFMat3(const double* src, float* dst);
void V_FtoDMat3(const float* src, double* dst);
void V_DtoFMat4(const double* src, float* dst);
void V_FtoDMat4(const float* src, double* dst);

// ---- numbers derived from vectors
float V_Mag(const float* v);
double V_Magd(const double* v);
double V_SMag(const float* v);  // sums in double precision
double V_SMagd(const double* v);
double V_Dot(const float* a, const float* b);
double V_Dotd(const double* a, const double* b);
float V_Dist(const float* a, const float* b);
double V_Distd(const double* a, const double* b);
float V_Distsq(const float* a, const float* b);
double V_Distsqd(const double* a, const double* b);
// Signed distance of p from the plane through q with normal n (n itself is not changed).
double V_DistPlane(const float* p, const float* q, const float* n);
double V_DistPlaned(const double* p, const double* q, const double* n);

// ---- component arithmetic
void V_Add(const float* a, const float* b, float* out);
void V_Addd(const double* a, const double* b, double* out);
void V_Sub(const float* a, const float* b, float* out);
void V_Subd(const double* a, const double* b, double* out);
void V_Mult(float s, const float* v, float* out);
void V_Multd(double s, const double* v, double* out);
void V_Neg(float* v);
void V_Negd(double* v);
// out = a x b; out must be distinct from a and b.
void V_Cross(const float* a, const float* b, float* out);
void V_Crossd(const double* a, const double* b, double* out);

// ---- normalisation and normals (results 1 = normalised, 0 = too short or not a number)
int V_Norm(float* v);
int V_Normd(double* v);
int V_Norm4(float* v);
int V_Norm4d(double* v);
int V_Normt(float* v, float tol);
int V_Normtd(double* v, double tol);
int V_Normal(const float* a, const float* b, float* out);  // out distinct from a and b
int V_Normald(const double* a, const double* b, double* out);
int V_Perp(const float* v, float* out);
int V_Perpd(const double* v, double* out);
// out = (a x b) / |a x b|; parallel or zero vectors give a zero vector.
void vcrossn(double* out, const double* a, const double* b);

// The dot product and the guarded normalisation that the numerical code calls by reference.
double dotProduct3(const double* a, const double* b);
// Normalises v when its length is at least 1e-14 (status 1), else leaves it (status -1).
void normaliseIfLong(double* v, int& status);

// ---- matrix operations (products: out distinct from the operands)
void V_MultMat3(const float* A, const float* B, float* out);
void V_MultMat3d(const double* A, const double* B, double* out);
void V_MultMat4(const float* A, const float* B, float* out);
void V_MultMat4d(const double* A, const double* B, double* out);
void V_MultMat4df(const double* A, const float* B, float* out);  // out distinct from B
void V_Transpose33(const float* src, float* dst);
void V_Transpose33d(const double* src, double* dst);
void V_Transpose44(const float* src, float* dst);
void V_Transpose44d(const double* src, double* dst);
void V_Translate4(float* M, float x, float y, float z);   // M := T(x, y, z)·M
void V_Translate4d(double* M, double x, double y, double z);

// ---- vector transforms (row vector times matrix)
void V_Trans33(const float* v, const float* M, float* out);
void V_Trans33d(const double* v, const double* M, double* out);
void V_Trans34(const float* v, const float* M, float* out);   // homogeneous divide by w
void V_Trans34d(const double* v, const double* M, double* out);
void V_Trans44(const float* v, const float* M, float* out);   // out(3) = 1
void V_Trans44d(const double* v, const double* M, double* out);

// ---- angles and torsions
float V_NAngle(const float* a, const float* b);
double V_NAngled(const double* a, const double* b);
float V_Angle(const float* a, const float* b);
double V_Angled(const double* a, const double* b);
float V_Angle3(const float* p, const float* q, const float* r);
double V_Angle3d(const double* p, const double* q, const double* r);
// Angle p-q-r stored in out (and returned, for callers that use the value).
double storeAngle3d(const double* p, const double* q, const double* r, double* out);
// Torsion p-q-r-s in (-pi, pi]. The single-precision member has the opposite sign convention.
float V_Dihedral(const float* p, const float* q, const float* r, const float* s);
double V_Dihedrald(const double* p, const double* q, const double* r, const double* s);
double storeDihedrald(const double* p, const double* q, const double* r, const double* s, double* out);

// ---- rotation matrices (axis letter 'x', 'y' or 'z'; any other value gives the identity)
void V_RotateVector3(float* M, float angle, const float* axis);
void V_RotateVector3d(double* M, double angle, const double* axis);
void V_RotateVector4(float* M, float angle, const float* axis);
void V_RotateVector4d(double* M, double angle, const double* axis);
void V_RotateAxis3(float* M, float angle, int axis);
void V_RotateAxis3d(double* M, double angle, int axis);
void V_RotateAxis4(float* M, float angle, int axis);
void V_RotateAxis4d(double* M, double angle, int axis);

// ---- operations on a caller's current 4 x 4 matrix
void V_EmLoadIdentity(float* M);
void V_EmLoadIdentityd(double* M);
void V_EmLoadmatrix(float* M, const float* src);
void V_EmLoadmatrixd(double* M, const double* src);
void V_EmTranslate(float* M, float x, float y, float z);
void V_EmTranslated(double* M, double x, double y, double z);
void V_EmScale(float* M, float x, float y, float z);
void V_EmScaled(double* M, double x, double y, double z);
void V_EmMultmatrix(float* M, const float* N);   // M := N·M; N may be M
void V_EmMultmatrixd(double* M, const double* N);
void V_EmViewport(double* M, int x, int y, int width, int height);

// ---- segment p0 -> p1 against an axis-aligned box: 1 both inside, +-t at the first face crossed
// (faces tried in the order x max, x min, y max, y min, z max, z min; -t when entering), 0 none.
double V_IntersectBox(const double* p0, const double* p1, double xmin, double xmax, double ymin,
                      double ymax, double zmin, double zmax);

// ---- byte order: reversal of the host order
void swapCharToInt(const unsigned char* in, std::int32_t* out);
void swapCharToFloat(const unsigned char* in, float* out);
void swapCharToDouble(const unsigned char* in, double* out);
void swapIntToChar(std::int32_t value, unsigned char* out);
void swapFloatToChar(float value, unsigned char* out);
void swapDoubleToChar(double value, unsigned char* out);

}  // namespace qv::numeric
