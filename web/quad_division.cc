// The division of two 128-bit long doubles for the WebAssembly build. The
// run-time library of Debian's emscripten 3.1.6 (compiler-rt's __divtf3)
// rounds some quotients wildly: 1 / (1 - 2^-113) gives 2, and 1 /
// (1 - 2^-112) gives 1. The designer's long-double searches meet such
// quotients (a peak search found a gain of 2 where it is 1, and made a
// ladder for another load), so the build links this correctly rounded one
// in its place: the quotient of the significands bit by bit, rounded once
// to nearest, ties to even, into a normal or a subnormal result.
#include <cstdint>
#include <cstring>

namespace {

using Bits = unsigned __int128;

constexpr int kFractionBits = 112;
constexpr int kBias = 16383;
constexpr int kExponentAll = 0x7fff;
constexpr Bits kImplicit = Bits{1} << kFractionBits;
constexpr Bits kFractionMask = kImplicit - 1;
constexpr Bits kSign = Bits{1} << 127;
constexpr Bits kQuietNan = (Bits{kExponentAll} << kFractionBits) | (Bits{1} << (kFractionBits - 1));
// The quotient's bits beyond the significand: a round bit and one more,
// the rest of the remainder kept as a sticky bit.
constexpr int kExtraBits = 2;

Bits BitsOf(long double x) {
  Bits bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

long double FromBits(Bits bits) {
  long double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

int ExponentOf(Bits bits) { return static_cast<int>((bits >> kFractionBits) & kExponentAll); }

// The significand with its leading bit at kFractionBits, and the exponent
// that goes with it (a subnormal's made normal).
void Unpack(Bits bits, Bits& significand, int& exponent) {
  exponent = ExponentOf(bits);
  significand = bits & kFractionMask;
  if (exponent != 0) {
    significand |= kImplicit;
    return;
  }
  exponent = 1;
  while ((significand & kImplicit) == 0) {
    significand <<= 1;
    --exponent;
  }
}

// q holds the significand and kExtraBits more; `sticky` whether anything
// lay beyond them. Rounds to nearest, ties to even, and packs.
Bits RoundAndPack(Bits sign, int exponent, Bits q, bool sticky) {
  if (exponent <= 0) {  // subnormal: shift into place first, keeping what falls off
    const int shift = 1 - exponent;
    if (shift > kFractionBits + kExtraBits + 1) {
      sticky = sticky || q != 0;
      q = 0;
    } else {
      sticky = sticky || (q & ((Bits{1} << shift) - 1)) != 0;
      q >>= shift;
    }
    exponent = 0;
  }
  Bits significand = q >> kExtraBits;
  const bool round = (q >> (kExtraBits - 1)) & 1;
  sticky = sticky || (q & ((Bits{1} << (kExtraBits - 1)) - 1)) != 0;
  if (round && (sticky || (significand & 1))) ++significand;
  if (exponent == 0) return sign | significand;  // 2^112 after rounding is the least normal, as it should be
  if (significand >> (kFractionBits + 1)) {
    significand >>= 1;
    ++exponent;
  }
  if (exponent >= kExponentAll) return sign | (Bits{kExponentAll} << kFractionBits);
  return sign | (Bits(exponent) << kFractionBits) | (significand & kFractionMask);
}

}  // namespace

extern "C" long double __divtf3(long double a, long double b) {
  const Bits x = BitsOf(a), y = BitsOf(b);
  const Bits sign = (x ^ y) & kSign;
  const int ex = ExponentOf(x), ey = ExponentOf(y);
  const bool xNan = ex == kExponentAll && (x & kFractionMask) != 0, yNan = ey == kExponentAll && (y & kFractionMask) != 0;
  const bool xInf = ex == kExponentAll && !xNan, yInf = ey == kExponentAll && !yNan;
  const bool xZero = (x & ~kSign) == 0, yZero = (y & ~kSign) == 0;
  if (xNan) return FromBits(x | (Bits{1} << (kFractionBits - 1)));
  if (yNan) return FromBits(y | (Bits{1} << (kFractionBits - 1)));
  if ((xInf && yInf) || (xZero && yZero)) return FromBits(kQuietNan);
  if (xInf || yZero) return FromBits(sign | (Bits{kExponentAll} << kFractionBits));
  if (yInf || xZero) return FromBits(sign);
  Bits n, d;
  int en, ed;
  Unpack(x, n, en);
  Unpack(y, d, ed);
  int exponent = en - ed + kBias;
  if (n < d) {  // the quotient in [1, 2)
    n <<= 1;
    --exponent;
  }
  // Restoring division: the remainder stays below 2d < 2^114.
  Bits q = 0;
  for (int bit = 0; bit <= kFractionBits + kExtraBits; ++bit) {
    q <<= 1;
    if (n >= d) {
      n -= d;
      q |= 1;
    }
    n <<= 1;
  }
  return FromBits(RoundAndPack(sign, exponent, q, n != 0));
}
