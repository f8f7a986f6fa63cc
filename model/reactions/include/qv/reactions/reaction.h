// Reaction transitions and the template search: drawn arrows become a transition code (the key of
// the template database), new bond orders with distance constraints, and, when a template fits,
// constraints and finally coordinates copied from the template's transition state.
#pragma once

#include "qv/toolkit/cmol.h"

namespace qv::inline zovtransition {

inline constexpr int kMaxTransitions = 20;

double T_bondLengthGuess(const C_mol* mol, const C_bond* bond);
// The 0-terminated code (new[]-free: malloc), or null without transitions.
int* getTransitionCode(const C_mol* mol);
int order_func(const void* p, const void* q);
int applyTransition(C_mol* mol);
void mapTransition(const C_mol* mol, int* map, int transitionCode, int otherCode);
int findLabel(const C_mol* mol, const char* label);
int genTransition(C_mol* mol, const char* text);
C_constraint* getConstraint(C_mol* mol, int a, int b, int c, int d);
int constrainSub(C_mol* mol, const C_mol* templ, const int* map, int flags);
int mapDB(const char* path, C_mol* mol, C_mol** templ, int** map);
int freezeSub(C_mol* mol, C_mol* templ, const int* map);
int startReaction(C_mol* mol, const char* path);
int finishReaction(C_mol* mol);
int C_startReaction(C_mol* mol, const char* path);
int C_finishReaction(C_mol* mol);

}  // namespace qv::inline zovtransition
