// The plain model: one calculation iteration written as literally as the
// model's rules read, loop by loop and sum by sum, on the same data types
// as the program. It is slow on purpose. The fast kernels in src/solver
// must give every stored double of it to the last bit; the equivalence
// tests compare against it and the benchmarks use it as the baseline.
#pragma once

#include "solver/model.h"

namespace ferlan::reference {

void ApplyCellConditions(TModel& m);
void ResetFields(TModel& m);

void ExplicitOperator(TModel& m, const TMatrix& F, TMatrix& dest, double c);
void SweepX(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta);
void SweepY(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta);
void SweepZ(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta);
void ImplicitSweeps(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta);
void TransportField(TModel& m, TMatrix& F, double c);
void TransportStep(TModel& m);

double DerivX(const TMatrix& A, int32_t i, int32_t j, int32_t k);
double DerivY(const TMatrix& A, int32_t i, int32_t j, int32_t k);
double DerivZ(const TMatrix& A, int32_t i, int32_t j, int32_t k);
void ComputeDivergence(TModel& m);
void CopyFaces(TModel& m, TMatrix& A);
void CopyCorners(TModel& m, TMatrix& A);
void UpdatePressure(TModel& m);
void Combustion(TModel& m);

// One iteration; false (and nothing touched) when the bounds are stale.
bool CalcIteration(TModel& m);

}  // namespace ferlan::reference
