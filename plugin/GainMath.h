#pragma once
// The rider's conversions between dB and linear values (and mean squares) over blocks of samples, bit-identical to
// the scalar definitions in Decibels.h applied one by one. Two kernels: a plain one (those scalar
// calls) and, where the CPU has AVX2 and FMA, a vectorised one (the default there). SetKernel
// chooses for the whole process; call it while no block is being converted (tests run every
// kernel through the same cases).
namespace zv {

struct GainMath {
  enum class Kernel { Plain, Vector };
  // Whether this CPU can run the kernel; Plain always.
  static bool KernelAvailable(Kernel k);
  // Answers false, and changes nothing, for a kernel the CPU cannot run.
  static bool SetKernel(Kernel k);
  static Kernel ActiveKernel();

  // factor[i] = DbToFactor(db[i]); factor may be db.
  static void DbToFactorBlock(const double* db, double* factor, int n);
  // db[i] = MeanSquareToDb(ms[i], calibration); db may be ms. With `where`, only where
  // where[i] != 0 (NaN counts as wanted): the other db[i] may or may not be written.
  static void MeanSquareToDbBlock(const double* ms, double calibration, double* db, int n,
                                  const double* where = nullptr);
  // y[i] = std::exp(x[i]) and std::log(x[i]), bit for bit, for every double; y may be x.
  static void ExpBlock(const double* x, double* y, int n);
  static void LogBlock(const double* x, double* y, int n);
};

}  // namespace zv
