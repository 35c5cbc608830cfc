#include "GainMath.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "Decibels.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZV_GAIN_AVX2 1
#endif

namespace zv {
namespace {

// The gain block sample by sample, by the scalar definitions.
void RideGainPlain(GainRide& ride, const double* mainMs, double mainCalibration, const double* sideMs,
                   double sideCalibration, const double* riding, double* factor, int n) {
  GainRide g = ride;
  for (int i = 0; i < n; ++i) {
    const bool levels = riding[i] != 0.0;
    const double mainDb = levels ? MeanSquareToDb(mainMs[i], mainCalibration) : 0.0;
    const double sideDb = levels && g.sideLevel ? MeanSquareToDb(sideMs[i], sideCalibration) : 0.0;
    const double smoothed = g.Step(riding[i], mainDb, sideDb);
    if (factor) factor[i] = DbToFactor(smoothed);
  }
  ride = g;
}

#ifdef ZV_GAIN_AVX2

// exp(x) in the very steps, constants and roundings that glibc's exp takes on a CPU with FMA (the
// variant it runs here), four lanes at a time, so that every result equals the library's:
//   k = round(x * 128 / ln 2), r = x - k ln2/128 (in two parts),
//   exp(x) = 2^(k/128) * exp(r) = s + s * (t + r + r^2 (C2 + r C3) + r^4 (C4 + r C5)),
// where 2^(k/128) = s (1 + t). Lanes outside 2^-54 <= |x| < 512 (where the library takes other
// paths: tiny, huge, infinite, NaN) are answered by the library itself.
constexpr double kInvLn2N = 0x1.71547652b82fep7;       // 128 / ln 2
constexpr double kNegLn2HiN = -0x1.62e42fefa0000p-8;   // -ln 2 / 128, leading part
constexpr double kNegLn2LoN = -0x1.cf79abc9e3b3ap-47;  // and the rest
constexpr double kShift = 0x1.8p52;                    // rounds to an integer in the low bits
constexpr double kC2 = 0x1.ffffffffffdbdp-2, kC3 = 0x1.555555555543cp-3;
constexpr double kC4 = 0x1.55555cf172b91p-5, kC5 = 0x1.1111167a4d017p-7;

// For j = 0 .. 127, with v = 2^(j/128) to 113 bits: the bits of t = (v - s) / s and of
// s = v rounded, less j << 45 (the exponent of 2^(k/128) is added back as k << 45).
alignas(64) constexpr std::uint64_t kExpTable[256] = {
    0x0000000000000000, 0x3ff0000000000000, 0x3c9b3b4f1a88bf6e, 0x3feff63da9fb3335, 0xbc7160139cd8dc5c,
    0x3fefec9a3e778061, 0xbc905e7a108766d1, 0x3fefe315e86e7f85, 0x3c8cd2523567f613, 0x3fefd9b0d3158574,
    0xbc8bce8023f98efa, 0x3fefd06b29ddf6de, 0x3c60f74e61e6c861, 0x3fefc74518759bc8, 0x3c90a3e45b33d399,
    0x3fefbe3ecac6f383, 0x3c979aa65d837b6d, 0x3fefb5586cf9890f, 0x3c8eb51a92fdeffc, 0x3fefac922b7247f7,
    0x3c3ebe3d702f9cd1, 0x3fefa3ec32d3d1a2, 0xbc6a033489906e0b, 0x3fef9b66affed31b, 0xbc9556522a2fbd0e,
    0x3fef9301d0125b51, 0xbc5080ef8c4eea55, 0x3fef8abdc06c31cc, 0xbc91c923b9d5f416, 0x3fef829aaea92de0,
    0x3c80d3e3e95c55af, 0x3fef7a98c8a58e51, 0xbc801b15eaa59348, 0x3fef72b83c7d517b, 0xbc8f1ff055de323d,
    0x3fef6af9388c8dea, 0x3c8b898c3f1353bf, 0x3fef635beb6fcb75, 0xbc96d99c7611eb26, 0x3fef5be084045cd4,
    0x3c9aecf73e3a2f60, 0x3fef54873168b9aa, 0xbc8fe782cb86389d, 0x3fef4d5022fcd91d, 0x3c8a6f4144a6c38d,
    0x3fef463b88628cd6, 0x3c807a05b0e4047d, 0x3fef3f49917ddc96, 0x3c968efde3a8a894, 0x3fef387a6e756238,
    0x3c875e18f274487d, 0x3fef31ce4fb2a63f, 0x3c80472b981fe7f2, 0x3fef2b4565e27cdd, 0xbc96b87b3f71085e,
    0x3fef24dfe1f56381, 0x3c82f7e16d09ab31, 0x3fef1e9df51fdee1, 0xbc3d219b1a6fbffb, 0x3fef187fd0dad990,
    0x3c8b3782720c0ab4, 0x3fef1285a6e4030b, 0x3c6e149289cecb8f, 0x3fef0cafa93e2f56, 0x3c834d754db0abb6,
    0x3fef06fe0a31b715, 0x3c864201e2ac744c, 0x3fef0170fc4cd831, 0x3c8fdd395dd3f84a, 0x3feefc08b26416ff,
    0xbc86a3803b8e5b04, 0x3feef6c55f929ff1, 0xbc924aedcc4b5068, 0x3feef1a7373aa9cb, 0xbc9907f81b512d8e,
    0x3feeecae6d05d866, 0xbc71d1e83e9436d2, 0x3feee7db34e59ff7, 0xbc991919b3ce1b15, 0x3feee32dc313a8e5,
    0x3c859f48a72a4c6d, 0x3feedea64c123422, 0xbc9312607a28698a, 0x3feeda4504ac801c, 0xbc58a78f4817895b,
    0x3feed60a21f72e2a, 0xbc7c2c9b67499a1b, 0x3feed1f5d950a897, 0x3c4363ed60c2ac12, 0x3feece086061892d,
    0x3c9666093b0664ef, 0x3feeca41ed1d0057, 0x3c6ecce1daa10379, 0x3feec6a2b5c13cd0, 0x3c93ff8e3f0f1230,
    0x3feec32af0d7d3de, 0x3c7690cebb7aafb0, 0x3feebfdad5362a27, 0x3c931dbdeb54e077, 0x3feebcb299fddd0d,
    0xbc8f94340071a38e, 0x3feeb9b2769d2ca7, 0xbc87deccdc93a349, 0x3feeb6daa2cf6642, 0xbc78dec6bd0f385f,
    0x3feeb42b569d4f82, 0xbc861246ec7b5cf6, 0x3feeb1a4ca5d920f, 0x3c93350518fdd78e, 0x3feeaf4736b527da,
    0x3c7b98b72f8a9b05, 0x3feead12d497c7fd, 0x3c9063e1e21c5409, 0x3feeab07dd485429, 0x3c34c7855019c6ea,
    0x3feea9268a5946b7, 0x3c9432e62b64c035, 0x3feea76f15ad2148, 0xbc8ce44a6199769f, 0x3feea5e1b976dc09,
    0xbc8c33c53bef4da8, 0x3feea47eb03a5585, 0xbc845378892be9ae, 0x3feea34634ccc320, 0xbc93cedd78565858,
    0x3feea23882552225, 0x3c5710aa807e1964, 0x3feea155d44ca973, 0xbc93b3efbf5e2228, 0x3feea09e667f3bcd,
    0xbc6a12ad8734b982, 0x3feea012750bdabf, 0xbc6367efb86da9ee, 0x3fee9fb23c651a2f, 0xbc80dc3d54e08851,
    0x3fee9f7df9519484, 0xbc781f647e5a3ecf, 0x3fee9f75e8ec5f74, 0xbc86ee4ac08b7db0, 0x3fee9f9a48a58174,
    0xbc8619321e55e68a, 0x3fee9feb564267c9, 0x3c909ccb5e09d4d3, 0x3feea0694fde5d3f, 0xbc7b32dcb94da51d,
    0x3feea11473eb0187, 0x3c94ecfd5467c06b, 0x3feea1ed0130c132, 0x3c65ebe1abd66c55, 0x3feea2f336cf4e62,
    0xbc88a1c52fb3cf42, 0x3feea427543e1a12, 0xbc9369b6f13b3734, 0x3feea589994cce13, 0xbc805e843a19ff1e,
    0x3feea71a4623c7ad, 0xbc94d450d872576e, 0x3feea8d99b4492ed, 0x3c90ad675b0e8a00, 0x3feeaac7d98a6699,
    0x3c8db72fc1f0eab4, 0x3feeace5422aa0db, 0xbc65b6609cc5e7ff, 0x3feeaf3216b5448c, 0x3c7bf68359f35f44,
    0x3feeb1ae99157736, 0xbc93091fa71e3d83, 0x3feeb45b0b91ffc6, 0xbc5da9b88b6c1e29, 0x3feeb737b0cdc5e5,
    0xbc6c23f97c90b959, 0x3feeba44cbc8520f, 0xbc92434322f4f9aa, 0x3feebd829fde4e50, 0xbc85ca6cd7668e4b,
    0x3feec0f170ca07ba, 0x3c71affc2b91ce27, 0x3feec49182a3f090, 0x3c6dd235e10a73bb, 0x3feec86319e32323,
    0xbc87c50422622263, 0x3feecc667b5de565, 0x3c8b1c86e3e231d5, 0x3feed09bec4a2d33, 0xbc91bbd1d3bcbb15,
    0x3feed503b23e255d, 0x3c90cc319cee31d2, 0x3feed99e1330b358, 0x3c8469846e735ab3, 0x3feede6b5579fdbf,
    0xbc82dfcd978e9db4, 0x3feee36bbfd3f37a, 0x3c8c1a7792cb3387, 0x3feee89f995ad3ad, 0xbc907b8f4ad1d9fa,
    0x3feeee07298db666, 0xbc55c3d956dcaeba, 0x3feef3a2b84f15fb, 0xbc90a40e3da6f640, 0x3feef9728de5593a,
    0xbc68d6f438ad9334, 0x3feeff76f2fb5e47, 0xbc91eee26b588a35, 0x3fef05b030a1064a, 0x3c74ffd70a5fddcd,
    0x3fef0c1e904bc1d2, 0xbc91bdfbfa9298ac, 0x3fef12c25bd71e09, 0x3c736eae30af0cb3, 0x3fef199bdd85529c,
    0x3c8ee3325c9ffd94, 0x3fef20ab5fffd07a, 0x3c84e08fd10959ac, 0x3fef27f12e57d14b, 0x3c63cdaf384e1a67,
    0x3fef2f6d9406e7b5, 0x3c676b2c6c921968, 0x3fef3720dcef9069, 0xbc808a1883ccb5d2, 0x3fef3f0b555dc3fa,
    0xbc8fad5d3ffffa6f, 0x3fef472d4a07897c, 0xbc900dae3875a949, 0x3fef4f87080d89f2, 0x3c74a385a63d07a7,
    0x3fef5818dcfba487, 0xbc82919e2040220f, 0x3fef60e316c98398, 0x3c8e5a50d5c192ac, 0x3fef69e603db3285,
    0x3c843a59ac016b4b, 0x3fef7321f301b460, 0xbc82d52107b43e1f, 0x3fef7c97337b9b5f, 0xbc892ab93b470dc9,
    0x3fef864614f5a129, 0x3c74b604603a88d3, 0x3fef902ee78b3ff6, 0x3c83c5ec519d7271, 0x3fef9a51fbc74c83,
    0xbc8ff7128fd391f0, 0x3fefa4afa2a490da, 0xbc8dae98e223747d, 0x3fefaf482d8e67f1, 0x3c8ec3bc41aa2008,
    0x3fefba1bee615a27, 0x3c842b94c3a9eb32, 0x3fefc52b376bba97, 0x3c8a64a931d185ee, 0x3fefd0765b6e4540,
    0xbc8e37bae43be3ed, 0x3fefdbfdad9cbe14, 0x3c77893b4d91cd9d, 0x3fefe7c1819e90d8, 0x3c5305c14160cc89,
    0x3feff3c22b8f71f1,
};

// A constant in every lane, from memory: the processor folds the load into the instruction that
// uses it, where building the constant in a register takes three instructions. The compiler does
// not see through the address, or it would build the constant after all.
template <std::uint64_t kBits>
__attribute__((target("avx2,fma"), always_inline)) inline __m256i Splat() {
  alignas(32) static constexpr std::uint64_t kLanes[4] = {kBits, kBits, kBits, kBits};
  const std::uint64_t* lanes = kLanes;
  asm("" : "+r"(lanes));
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// The pairs table[2 index], table[2 index + 1] of the four lanes, loaded whole and transposed
// (cheaper than gathers).
__attribute__((target("avx2,fma"), always_inline)) inline void LoadPairs(const std::uint64_t* bits, __m256i index,
                                                                         __m256d* first, __m256d* second) {
  const double* table = reinterpret_cast<const double*>(bits);
  const __m256d p02 =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(table + 2 * _mm256_extract_epi64(index, 0))),
                           _mm_load_pd(table + 2 * _mm256_extract_epi64(index, 2)), 1);
  const __m256d p13 =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(table + 2 * _mm256_extract_epi64(index, 1))),
                           _mm_load_pd(table + 2 * _mm256_extract_epi64(index, 3)), 1);
  *first = _mm256_unpacklo_pd(p02, p13);
  *second = _mm256_unpackhi_pd(p02, p13);
}

// The four results, the lanes not in `fast` replaced by the library's function of x (a rare path, through memory).
template <typename Library>
__attribute__((target("avx2,fma"), always_inline)) inline __m256d FixLanes(__m256d result, int fast, __m256d x,
                                                                           Library library) {
  if (fast == 0xF) return result;
  alignas(32) double in[4], out[4];
  _mm256_store_pd(in, x);
  _mm256_store_pd(out, result);
  for (int k = 0; k < 4; ++k)
    if (!(fast & (1 << k))) out[k] = library(in[k]);
  return _mm256_load_pd(out);
}

// Four exps; `fast` gets a bit for each lane computed here, the others are left to the caller.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d Exp4(__m256d vx, int* fast) {
  const __m256d shift = _mm256_set1_pd(kShift);
  const __m256i top = _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(vx), 52), Splat<0x7ff>());
  const __m256i inRange =
      _mm256_and_si256(_mm256_cmpgt_epi64(top, Splat<0x3c9 - 1>()), _mm256_cmpgt_epi64(Splat<0x407 + 1>(), top));
  *fast = _mm256_movemask_pd(_mm256_castsi256_pd(inRange));
  __m256d kd = _mm256_fmadd_pd(vx, _mm256_set1_pd(kInvLn2N), shift);
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, shift);
  __m256d r = _mm256_fmadd_pd(kd, _mm256_set1_pd(kNegLn2HiN), vx);
  r = _mm256_fmadd_pd(kd, _mm256_set1_pd(kNegLn2LoN), r);
  __m256d t, sHigh;
  LoadPairs(kExpTable, _mm256_and_si256(ki, Splat<127>()), &t, &sHigh);
  const __m256i sbits = _mm256_add_epi64(_mm256_castpd_si256(sHigh), _mm256_slli_epi64(ki, 45));
  const __m256d r2 = _mm256_mul_pd(r, r);
  __m256d tmp = _mm256_fmadd_pd(_mm256_fmadd_pd(r, _mm256_set1_pd(kC3), _mm256_set1_pd(kC2)), r2, _mm256_add_pd(r, t));
  tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), _mm256_fmadd_pd(r, _mm256_set1_pd(kC5), _mm256_set1_pd(kC4)), tmp);
  const __m256d scale = _mm256_castsi256_pd(sbits);
  return _mm256_fmadd_pd(scale, tmp, scale);
}

// As DbToFactor: the same product, then exp where the level is above the floor, else 0 (NaN too).
__attribute__((target("avx2,fma"), always_inline)) inline __m256d DbToFactor4(__m256d db) {
  const __m256d vx = _mm256_mul_pd(db, _mm256_set1_pd(kNeperPerDb));
  const __m256d above = _mm256_cmp_pd(db, _mm256_set1_pd(kFloorDb), _CMP_GT_OQ);
  int fast;
  const __m256d e = _mm256_and_pd(Exp4(vx, &fast), above);
  // A lane at or below the floor is 0 whatever its exp would be.
  return FixLanes(e, fast | (~_mm256_movemask_pd(above) & 0xF), vx, [](double v) { return std::exp(v); });
}

// log(x) in the very steps, constants and roundings that glibc's log takes on a CPU with FMA,
// four lanes at a time, so that every result equals the library's:
//   x = 2^k z, z in [0.6875, 1.375) in 128 intervals; with invc near 1 / (the interval's centre)
//   and logc = -log(invc) from the library's table, r = z invc - 1 (one fused step),
//   log x = hi + lo + r^2 (A0 + r (A1 + r A2) + r^2 (A3 + r A4)), hi + lo = k ln2 + logc + r.
// The order of the operations, and which products are fused, are the library's; the results are
// checked against it over the whole range the engine uses (tests). Lanes the library answers on
// other paths (x within about 1/16 of 1, x not a positive normal number) are answered by the
// library itself.
constexpr std::uint64_t kLogOffset = 0x3fe6000000000000;  // 0.6875
constexpr std::uint64_t kNearOneLow = 0x3fee000000000000,
                        kNearOneHigh = 0x3ff1090000000000;  // [1 - 2^-4, 1 + 0x1.09p-4)
constexpr double kLn2Hi = 0x1.62e42fefa3800p-1, kLn2Lo = 0x1.ef35793c76730p-45;
constexpr double kA0 = -0x1.0000000000001p-1, kA1 = 0x1.555555551305bp-2, kA2 = -0x1.fffffffeb459p-3;
constexpr double kA3 = 0x1.999b324f10111p-3, kA4 = -0x1.55575e506c89fp-3;

// For j = 0 .. 127: the bits of invc and logc, as the library holds them (invc is chosen among
// neighbours of 1 / centre for small rounding errors, so it cannot be recomputed from the centre).
alignas(64) constexpr std::uint64_t kLogTable[256] = {
    0x3ff734f0c3e0de9f, 0xbfd7cc7f79e69000, 0x3ff713786a2ce91f, 0xbfd76feec20d0000, 0x3ff6f26008fab5a0,
    0xbfd713e31351e000, 0x3ff6d1a61f138c7d, 0xbfd6b85b38287800, 0x3ff6b1490bc5b4d1, 0xbfd65d5590807800,
    0x3ff69147332f0cba, 0xbfd602d076180000, 0x3ff6719f18224223, 0xbfd5a8ca86909000, 0x3ff6524f99a51ed9,
    0xbfd54f4356035000, 0x3ff63356aa8f24c4, 0xbfd4f637c36b4000, 0x3ff614b36b9ddc14, 0xbfd49da7fda85000,
    0x3ff5f66452c65c4c, 0xbfd445923989a800, 0x3ff5d867b5912c4f, 0xbfd3edf439b0b800, 0x3ff5babccb5b90de,
    0xbfd396ce448f7000, 0x3ff59d61f2d91a78, 0xbfd3401e17bda000, 0x3ff5805612465687, 0xbfd2e9e2ef468000,
    0x3ff56397cee76bd3, 0xbfd2941b3830e000, 0x3ff54725e2a77f93, 0xbfd23ec58cda8800, 0x3ff52aff42064583,
    0xbfd1e9e129279000, 0x3ff50f22dbb2bddf, 0xbfd1956d2b48f800, 0x3ff4f38f4734ded7, 0xbfd141679ab9f800,
    0x3ff4d843cfde2840, 0xbfd0edd094ef9800, 0x3ff4bd3ec078a3c8, 0xbfd09aa518db1000, 0x3ff4a27fc3e0258a,
    0xbfd047e65263b800, 0x3ff4880524d48434, 0xbfcfeb224586f000, 0x3ff46dce1b192d0b, 0xbfcf474a7517b000,
    0x3ff453d9d3391854, 0xbfcea4443d103000, 0x3ff43a2744b4845a, 0xbfce020d44e9b000, 0x3ff420b54115f8fb,
    0xbfcd60a22977f000, 0x3ff40782da3ef4b1, 0xbfccc00104959000, 0x3ff3ee8f5d57fe8f, 0xbfcc202956891000,
    0x3ff3d5d9a00b4ce9, 0xbfcb81178d811000, 0x3ff3bd60c010c12b, 0xbfcae2c9ccd3d000, 0x3ff3a5242b75dab8,
    0xbfca45402e129000, 0x3ff38d22cd9fd002, 0xbfc9a877681df000, 0x3ff3755bc5847a1c, 0xbfc90c6d69483000,
    0x3ff35dce49ad36e2, 0xbfc87120a645c000, 0x3ff34679984dd440, 0xbfc7d68fb4143000, 0x3ff32f5cceffcb24,
    0xbfc73cb83c627000, 0x3ff3187775a10d49, 0xbfc6a39a9b376000, 0x3ff301c8373e3990, 0xbfc60b3154b7a000,
    0x3ff2eb4ebb95f841, 0xbfc5737d76243000, 0x3ff2d50a0219a9d1, 0xbfc4dc7b8fc23000, 0x3ff2bef9a8b7fd2a,
    0xbfc4462c51d20000, 0x3ff2a91c7a0c1bab, 0xbfc3b08abc830000, 0x3ff293726014b530, 0xbfc31b996b490000,
    0x3ff27dfa5757a1f5, 0xbfc2875490a44000, 0x3ff268b39b1d3bbf, 0xbfc1f3b9f879a000, 0x3ff2539d838ff5bd,
    0xbfc160c8252ca000, 0x3ff23eb7aac9083b, 0xbfc0ce7f57f72000, 0x3ff22a012ba940b6, 0xbfc03cdc49fea000,
    0x3ff2157996cc4132, 0xbfbf57bdbc4b8000, 0x3ff201201dd2fc9b, 0xbfbe370896404000, 0x3ff1ecf4494d480b,
    0xbfbd17983ef94000, 0x3ff1d8f5528f6569, 0xbfbbf9674ed8a000, 0x3ff1c52311577e7c, 0xbfbadc79202f6000,
    0x3ff1b17c74cb26e9, 0xbfb9c0c3e7288000, 0x3ff19e010c2c1ab6, 0xbfb8a646b372c000, 0x3ff18ab07bb670bd,
    0xbfb78d01b3ac0000, 0x3ff1778a25efbcb6, 0xbfb674f145380000, 0x3ff1648d354c31da, 0xbfb55e0e6d878000,
    0x3ff151b990275fdd, 0xbfb4485cdea1e000, 0x3ff13f0ea432d24c, 0xbfb333d94d6aa000, 0x3ff12c8b7210f9da,
    0xbfb22079f8c56000, 0x3ff11a3028ecb531, 0xbfb10e4698622000, 0x3ff107fbda8434af, 0xbfaffa6c6ad20000,
    0x3ff0f5ee0f4e6bb3, 0xbfadda8d4a774000, 0x3ff0e4065d2a9fce, 0xbfabbcece4850000, 0x3ff0d244632ca521,
    0xbfa9a1894012c000, 0x3ff0c0a77ce2981a, 0xbfa788583302c000, 0x3ff0af2f83c636d1, 0xbfa5715e67d68000,
    0x3ff09ddb98a01339, 0xbfa35c8a49658000, 0x3ff08cabaf52e7df, 0xbfa149e364154000, 0x3ff07b9f2f4e28fb,
    0xbf9e72c082eb8000, 0x3ff06ab58c358f19, 0xbf9a55f152528000, 0x3ff059eea5ecf92c, 0xbf963d62cf818000,
    0x3ff04949cdd12c90, 0xbf9228fb8caa0000, 0x3ff038c6c6f0ada9, 0xbf8c317b20f90000, 0x3ff02865137932a9,
    0xbf8419355daa0000, 0x3ff0182427ea7348, 0xbf781203c2ec0000, 0x3ff008040614b195, 0xbf60040979240000,
    0x3fefe01ff726fa1a, 0x3f6feff384900000, 0x3fefa11cc261ea74, 0x3f87dc41353d0000, 0x3fef6310b081992e,
    0x3f93cea3c4c28000, 0x3fef25f63ceeadcd, 0x3f9b9fc114890000, 0x3feee9c8039113e7, 0x3fa1b0d8ce110000,
    0x3feeae8078cbb1ab, 0x3fa58a5bd001c000, 0x3fee741aa29d0c9b, 0x3fa95c8340d88000, 0x3fee3a91830a99b5,
    0x3fad276aef578000, 0x3fee01e009609a56, 0x3fb07598e598c000, 0x3fedca01e577bb98, 0x3fb253f5e30d2000,
    0x3fed92f20b7c9103, 0x3fb42edd8b380000, 0x3fed5cac66fb5cce, 0x3fb606598757c000, 0x3fed272caa5ede9d,
    0x3fb7da76356a0000, 0x3fecf26e3e6b2ccd, 0x3fb9ab434e1c6000, 0x3fecbe6da2a77902, 0x3fbb78c7bb0d6000,
    0x3fec8b266d37086d, 0x3fbd431332e72000, 0x3fec5894bd5d5804, 0x3fbf0a3171de6000, 0x3fec26b533bb9f8c,
    0x3fc067152b914000, 0x3febf583eeece73f, 0x3fc147858292b000, 0x3febc4fd75db96c1, 0x3fc2266ecdca3000,
    0x3feb951e0c864a28, 0x3fc303d7a6c55000, 0x3feb65e2c5ef3e2c, 0x3fc3dfc33c331000, 0x3feb374867c9888b,
    0x3fc4ba366b7a8000, 0x3feb094b211d304a, 0x3fc5933928d1f000, 0x3feadbe885f2ef7e, 0x3fc66acd2418f000,
    0x3feaaf1d31603da2, 0x3fc740f8ec669000, 0x3fea82e63fd358a7, 0x3fc815c0f51af000, 0x3fea5740ef09738b,
    0x3fc8e92954f68000, 0x3fea2c2a90ab4b27, 0x3fc9bb3602f84000, 0x3fea01a01393f2d1, 0x3fca8bed1c2c0000,
    0x3fe9d79f24db3c1b, 0x3fcb5b515c01d000, 0x3fe9ae2505c7b190, 0x3fcc2967ccbcc000, 0x3fe9852ef297ce2f,
    0x3fccf635d5486000, 0x3fe95cbaeea44b75, 0x3fcdc1bd3446c000, 0x3fe934c69de74838, 0x3fce8c01b8cfe000,
    0x3fe90d4f2f6752e6, 0x3fcf5509c0179000, 0x3fe8e6528effd79d, 0x3fd00e6c121fb800, 0x3fe8bfce9fcc007c,
    0x3fd071b80e93d000, 0x3fe899c0dabec30e, 0x3fd0d46b9e867000, 0x3fe87427aa2317fb, 0x3fd13687334bd000,
    0x3fe84f00acb39a08, 0x3fd1980d67234800, 0x3fe82a49e8653e55, 0x3fd1f8ffe0cc8000, 0x3fe8060195f40260,
    0x3fd2595fd7636800, 0x3fe7e22563e0a329, 0x3fd2b9300914a800, 0x3fe7beb377dcb5ad, 0x3fd3187210436000,
    0x3fe79baa679725c2, 0x3fd377266dec1800, 0x3fe77907f2170657, 0x3fd3d54ffbaf3000, 0x3fe756cadbd6130c,
    0x3fd432eee32fe000,
};

// Four logs; `fast` gets a bit for each lane computed here, the others are left to the caller.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d Log4(__m256d x, int* fast) {
  const __m256i ix = _mm256_castpd_si256(x);
  const __m256i normal = _mm256_and_si256(_mm256_cmpgt_epi64(ix, Splat<0x000fffffffffffff>()),
                                          _mm256_cmpgt_epi64(Splat<0x7ff0000000000000>(), ix));
  const __m256i nearOne =
      _mm256_and_si256(_mm256_cmpgt_epi64(ix, Splat<kNearOneLow - 1>()), _mm256_cmpgt_epi64(Splat<kNearOneHigh>(), ix));
  *fast = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(nearOne, normal)));
  const __m256i tmp = _mm256_sub_epi64(ix, Splat<kLogOffset>());
  const __m256i index = _mm256_and_si256(_mm256_srli_epi64(tmp, 45), Splat<127>());
  // k + 1023 in the low 11 bits, then k as a double by the 2^52 trick (exact, as the library's
  // conversion of the integer).
  const __m256i kb = _mm256_srli_epi64(_mm256_add_epi64(tmp, Splat<1023LL << 52>()), 52);
  const __m256d kd = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(kb, Splat<0x4330000000000000>())),
                                   _mm256_set1_pd(0x1p52 + 1023.0));
  const __m256d z = _mm256_castsi256_pd(_mm256_sub_epi64(ix, _mm256_and_si256(tmp, Splat<0xfffULL << 52>())));
  __m256d invc, logc;
  LoadPairs(kLogTable, index, &invc, &logc);
  const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
  const __m256d w = _mm256_fmadd_pd(kd, _mm256_set1_pd(kLn2Hi), logc);
  const __m256d hi = _mm256_add_pd(r, w);
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d lo = _mm256_fmadd_pd(kd, _mm256_set1_pd(kLn2Lo), _mm256_add_pd(_mm256_sub_pd(w, hi), r));
  const __m256d r3 = _mm256_mul_pd(r, r2);
  const __m256d p1 = _mm256_fmadd_pd(r, _mm256_set1_pd(kA2), _mm256_set1_pd(kA1));
  const __m256d p2 = _mm256_fmadd_pd(r, _mm256_set1_pd(kA4), _mm256_set1_pd(kA3));
  const __m256d lo2 = _mm256_fmadd_pd(r2, _mm256_set1_pd(kA0), lo);
  const __m256d poly = _mm256_fmadd_pd(p2, r2, p1);
  return _mm256_add_pd(_mm256_fmadd_pd(r3, poly, lo2), hi);
}

// The element-wise conversions: a vector function four lanes at a time, its scalar twin for the
// last samples.
template <class F>
__attribute__((target("avx2,fma"))) void Map4(const double* x, double* y, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, F::Vector(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = F::Scalar(x[i]);
}

struct ExpLanes {
  static double Scalar(double x) { return std::exp(x); }
  __attribute__((target("avx2,fma"), always_inline)) static __m256d Vector(__m256d x) {
    int fast;
    const __m256d y = Exp4(x, &fast);
    return FixLanes(y, fast, x, Scalar);
  }
};
struct LogLanes {
  static double Scalar(double x) { return std::log(x); }
  __attribute__((target("avx2,fma"), always_inline)) static __m256d Vector(__m256d x) {
    int fast;
    const __m256d y = Log4(x, &fast);
    return FixLanes(y, fast, x, Scalar);
  }
};
struct DbToFactorLanes {
  static double Scalar(double db) { return DbToFactor(db); }
  __attribute__((target("avx2,fma"), always_inline)) static __m256d Vector(__m256d db) { return DbToFactor4(db); }
};

// As MeanSquareToDb: the same root, product and magnitude; the level where the amplitude is above
// the floor, else the floor (NaN too).
__attribute__((target("avx2,fma"), always_inline)) inline __m256d MeanSquareToDb4(__m256d ms, double calibration) {
  const __m256d absMask = _mm256_castsi256_pd(Splat<0x7fffffffffffffff>());
  const __m256d a = _mm256_and_pd(_mm256_mul_pd(_mm256_sqrt_pd(ms), _mm256_set1_pd(calibration)), absMask);
  const __m256d above = _mm256_cmp_pd(a, _mm256_set1_pd(kFloorAmplitude), _CMP_GT_OQ);
  int fast;
  const __m256d l = Log4(a, &fast);
  const __m256d level =
      _mm256_blendv_pd(_mm256_set1_pd(kFloorDb), _mm256_mul_pd(l, _mm256_set1_pd(kDbPerNeper)), above);
  return FixLanes(level, fast | (~_mm256_movemask_pd(above) & 0xF), a,
                  [](double v) { return std::log(v) * kDbPerNeper; });
}

// Whether none of the four flags is set (zeros of either sign).
__attribute__((target("avx2,fma"), always_inline)) inline bool NoneSet4(const double* flags) {
  return _mm256_testz_si256(_mm256_castpd_si256(_mm256_loadu_pd(flags)), Splat<0x7fffffffffffffff>());
}

__attribute__((target("avx2,fma"))) void MeanSquareToDbAvx2(const double* ms, double calibration, double* db, int n,
                                                            const double* where) {
  int i = 0;
  for (; i + 4 <= n; i += 4)
    if (!where || !NoneSet4(where + i)) _mm256_storeu_pd(db + i, MeanSquareToDb4(_mm256_loadu_pd(ms + i), calibration));
  for (; i < n; ++i)
    if (!where || where[i] != 0.0) db[i] = MeanSquareToDb(ms[i], calibration);
}

// The levels of group `group` of four samples where one of them rides (the others are not read);
// zeros past the last group.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d RidingLevels4(int group, int groups, const double* ms,
                                                                                double calibration,
                                                                                const double* riding) {
  if (group >= groups || NoneSet4(riding + 4 * group)) return _mm256_setzero_pd();
  return MeanSquareToDb4(_mm256_loadu_pd(ms + 4 * group), calibration);
}

// Four smoothed gains from their levels, in order: GainRide::Step four times. The gains are taken
// as vectors (max then min with the bounds first are std::max and std::min, NaN included), only
// the smoothing runs lane by lane; a group where the gate opens or shuts goes lane by lane whole.
template <bool kSide>
__attribute__((target("avx2,fma"), always_inline)) inline __m256d Steps4(GainRide& g, const double* riding,
                                                                         __m256d mainDb, __m256d sideDb) {
  const int open = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(riding), _mm256_setzero_pd(), _CMP_NEQ_UQ));
  const __m256d raw = kSide ? _mm256_sub_pd(sideDb, mainDb) : _mm256_sub_pd(_mm256_set1_pd(g.targetLevel), mainDb);
  const __m256d ridden = _mm256_min_pd(_mm256_set1_pd(g.rangeMax), _mm256_max_pd(_mm256_set1_pd(g.rangeMin), raw));
  __m256d gain;
  if (open == 0xF) {
    gain = ridden;
    const __m128d high = _mm256_extractf128_pd(ridden, 1);
    g.lastGainDb = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
  } else if (open == 0) {
    gain = _mm256_set1_pd(g.hold ? g.lastGainDb : g.idleGain);
  } else {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, ridden);
    for (int k = 0; k < 4; ++k) {
      if (open & (1 << k))
        g.lastGainDb = lanes[k];
      else
        lanes[k] = g.hold ? g.lastGainDb : g.idleGain;
    }
    gain = _mm256_load_pd(lanes);
  }
  const __m128d low = _mm256_castpd256_pd128(gain), high = _mm256_extractf128_pd(gain, 1);
  const double g0 = _mm_cvtsd_f64(low), g1 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
  const double g2 = _mm_cvtsd_f64(high), g3 = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
  const double c = g.smoothingCoef;
  const double s0 = (g.smoothedDb - g0) * c + g0;
  const double s1 = (s0 - g1) * c + g1;
  const double s2 = (s1 - g2) * c + g2;
  const double s3 = (s2 - g3) * c + g3;
  g.smoothedDb = s3;
  return _mm256_setr_pd(s0, s1, s2, s3);
}

// Four samples at a time, software-pipelined: while the smoothing's recursion runs through one
// group, the levels of the group two ahead and the factors of the group before are computed, so
// that their long latencies overlap the recursion instead of following it. Levels, gains and
// factors stay in registers (through memory, wide and narrow accesses mixed would stall).
template <bool kSide>
__attribute__((target("avx2,fma"))) void RideGainAvx2(GainRide& ride, const double* mainMs, double mainCalibration,
                                                      const double* sideMs, double sideCalibration,
                                                      const double* riding, double* factor, int n) {
  const int groups = n / 4;
  GainRide g = ride;
  __m256d main0 = RidingLevels4(0, groups, mainMs, mainCalibration, riding),
          main1 = RidingLevels4(1, groups, mainMs, mainCalibration, riding);
  __m256d side0 = _mm256_setzero_pd(), side1 = _mm256_setzero_pd();
  if (kSide)
    side0 = RidingLevels4(0, groups, sideMs, sideCalibration, riding),
    side1 = RidingLevels4(1, groups, sideMs, sideCalibration, riding);
  __m256d previous = _mm256_setzero_pd();
  for (int k = 0; k < groups; ++k) {
    const __m256d main2 = RidingLevels4(k + 2, groups, mainMs, mainCalibration, riding);
    const __m256d side2 = kSide ? RidingLevels4(k + 2, groups, sideMs, sideCalibration, riding) : _mm256_setzero_pd();
    const __m256d smoothed = Steps4<kSide>(g, riding + 4 * k, main0, side0);
    if (factor && k > 0) _mm256_storeu_pd(factor + 4 * (k - 1), DbToFactor4(previous));
    previous = smoothed;
    main0 = main1, main1 = main2, side0 = side1, side1 = side2;
  }
  if (factor && groups > 0) _mm256_storeu_pd(factor + 4 * (groups - 1), DbToFactor4(previous));
  ride = g;
  const int i = 4 * groups;
  RideGainPlain(ride, mainMs + i, mainCalibration, sideMs ? sideMs + i : nullptr, sideCalibration, riding + i,
                factor ? factor + i : nullptr, n - i);
}

#endif  // ZV_GAIN_AVX2

#ifdef ZV_GAIN_AVX2
bool CpuHasAvx2Fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
// Decided once at load time, so the audio thread never waits on an initialiser.
const bool kCpuHasAvx2Fma = CpuHasAvx2Fma();
std::atomic<GainMath::Kernel> gKernel{kCpuHasAvx2Fma ? GainMath::Kernel::Vector : GainMath::Kernel::Plain};
#else
std::atomic<GainMath::Kernel> gKernel{GainMath::Kernel::Plain};
#endif

}  // namespace

bool GainMath::KernelAvailable(Kernel k) {
#ifdef ZV_GAIN_AVX2
  return k == Kernel::Plain || kCpuHasAvx2Fma;
#else
  return k == Kernel::Plain;
#endif
}

bool GainMath::SetKernel(Kernel k) {
  if (!KernelAvailable(k)) return false;
  gKernel.store(k, std::memory_order_relaxed);
  return true;
}

GainMath::Kernel GainMath::ActiveKernel() { return gKernel.load(std::memory_order_relaxed); }

void GainMath::ExpBlock(const double* x, double* y, int n) {
#ifdef ZV_GAIN_AVX2
  if (gKernel.load(std::memory_order_relaxed) == Kernel::Vector) {
    Map4<ExpLanes>(x, y, n);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) y[i] = std::exp(x[i]);
}

void GainMath::LogBlock(const double* x, double* y, int n) {
#ifdef ZV_GAIN_AVX2
  if (gKernel.load(std::memory_order_relaxed) == Kernel::Vector) {
    Map4<LogLanes>(x, y, n);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) y[i] = std::log(x[i]);
}

void GainMath::MeanSquareToDbBlock(const double* ms, double calibration, double* db, int n, const double* where) {
#ifdef ZV_GAIN_AVX2
  if (gKernel.load(std::memory_order_relaxed) == Kernel::Vector) {
    MeanSquareToDbAvx2(ms, calibration, db, n, where);
    return;
  }
#endif
  for (int i = 0; i < n; ++i)
    if (!where || where[i] != 0.0) db[i] = MeanSquareToDb(ms[i], calibration);
}

void GainMath::RideGainBlock(GainRide& ride, const double* mainMs, double mainCalibration, const double* sideMs,
                             double sideCalibration, const double* riding, double* factor, int n) {
#ifdef ZV_GAIN_AVX2
  if (gKernel.load(std::memory_order_relaxed) == Kernel::Vector) {
    (ride.sideLevel ? RideGainAvx2<true> : RideGainAvx2<false>)(ride, mainMs, mainCalibration, sideMs, sideCalibration,
                                                                riding, factor, n);
    return;
  }
#endif
  RideGainPlain(ride, mainMs, mainCalibration, sideMs, sideCalibration, riding, factor, n);
}

void GainMath::DbToFactorBlock(const double* db, double* factor, int n) {
#ifdef ZV_GAIN_AVX2
  if (gKernel.load(std::memory_order_relaxed) == Kernel::Vector) {
    Map4<DbToFactorLanes>(db, factor, n);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) factor[i] = DbToFactor(db[i]);
}

}  // namespace zv
