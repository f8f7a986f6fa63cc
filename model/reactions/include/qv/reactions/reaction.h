// Reaction transitions and the template search: drawn arrows become a transition code (the key of
// the template database), new bond orders with distance constraints, and, when a template fits,
// constraints and finally coordinates copied from the template's transition state.
#pragma once

#include "qv/toolkit/cmol.h"

namespace qv::reactions {

inline constexpr int kMaxTransitions = 20;

double T_bondLengthGuess(const toolkit::C_mol* mol, const toolkit::C_bond* bond);
// The 0-terminated code (new[]-free: malloc), or null without transitions.
int* getTransitionCode(const toolkit::C_mol* mol);
int order_func(const void* p, const void* q);
int applyTransition(toolkit::C_mol* mol);
void mapTransition(const toolkit::C_mol* mol, int* map, int transitionCode, int otherCode);
int findLabel(const toolkit::C_mol* mol, const char* label);
int genTransition(toolkit::C_mol* mol, const char* text);
toolkit::C_constraint* getConstraint(toolkit::C_mol* mol, int a, int b, int c, int d);
int constrainSub(toolkit::C_mol* mol, const toolkit::C_mol* templ, const int* map, int flags);
int mapDB(const char* path, toolkit::C_mol* mol, toolkit::C_mol** templ, int** map);
int freezeSub(toolkit::C_mol* mol, toolkit::C_mol* templ, const int* map);
// A reaction between its start and its finish: the template that fitted near and its atom map,
// held by the caller. Freed with it, or taken by the finish.
struct PendingReaction {
  toolkit::C_mol* templ = nullptr;
  int* map = nullptr;
  PendingReaction() = default;
  PendingReaction(const PendingReaction&) = delete;
  PendingReaction& operator=(const PendingReaction&) = delete;
  ~PendingReaction() { clear(); }
  void clear();
};
int startReaction(toolkit::C_mol* mol, const char* path, PendingReaction& pending);
int finishReaction(toolkit::C_mol* mol, PendingReaction& pending);
int C_startReaction(toolkit::C_mol* mol, const char* path, PendingReaction& pending);
int C_finishReaction(toolkit::C_mol* mol, PendingReaction& pending);

}  // namespace qv::reactions
