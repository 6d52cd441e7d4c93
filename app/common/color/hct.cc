/*
 * Computes CAM16 hue, chroma and lightness of a colour and solves the reverse: the sRGB colour for
 * a given hue, chroma and tone. Hct::solve returns a grey for extreme tones or almost no chroma,
 * otherwise tries Newton's method, and falls back to a bisection over the RGB cube when that finds
 * no colour in gamut. Both paths work on linear RGB in 0..100 and on the luminance Y of the tone.
 * They share two sets of constants built on first use: the viewing conditions, and the solver
 * tables derived from them.
 */
#include "app/common/color/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::color {
namespace {

using Mat3 = std::array<Vec3, 3>;

constexpr Mat3 kXyzToCam16Rgb = {{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};
// Must hold the same numbers as the matrix behind xyzFromArgb, or the solver and Cam16::fromArgb
// would disagree about a colour's hue.
constexpr Mat3 kSrgbToXyzMatrix = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
// The Y row of the matrix above; the two have to change together.
constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};
constexpr double kPi = std::numbers::pi;

Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return out;
}

// Adjugate divided by the determinant. The determinant is not tested, so the matrix must be
// invertible.
Mat3 inverse(const Mat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return r;
}

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Linear RGB (0..100) to the adapted, luminance-scaled cone space the hue formulas start from,
// and back; both derived once from the viewing conditions.
struct SolverTables {
  Mat3 scaledDiscountFromLinrgb;
  Mat3 linrgbFromScaledDiscount;
  // Entry i is the linear value whose encoded form is i + 0.5, the border between bytes i and i +
  // 1; 256 byte values have 255 such borders.
  std::array<double, 255> criticalPlanes;
};

const SolverTables& tables() {
  static const SolverTables t = [] {
    const auto& vc = ViewingConditions::standard();
    SolverTables out{};
    Mat3 scale{};
    // Folding the white point gains and fl / 100 into the matrix lets chromaticAdaptation work on
    // its output directly.
    for (int i = 0; i < 3; ++i) scale[i][i] = vc.rgbD[i] * vc.fl / 100.0;
    // Products apply from right to left: linear RGB to XYZ, XYZ to cone responses, then the
    // scaling.
    out.scaledDiscountFromLinrgb = mul(scale, mul(kXyzToCam16Rgb, kSrgbToXyzMatrix));
    out.linrgbFromScaledDiscount = inverse(out.scaledDiscountFromLinrgb);
    for (int i = 0; i < 255; ++i) {
      const double normalized = (i + 0.5) / 255.0;
      out.criticalPlanes[i] = normalized <= 0.040449936
                                  ? normalized / 12.92 * 100.0
                                  : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
    }
    return out;
  }();
  return t;
}

// The added 8 pi makes the differences of hues passed here positive before fmod, which would
// otherwise keep a minus sign.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

// Like delinearized but neither rounded nor clamped, since bisectToLimit needs to know where
// between two byte borders a value lies.
double trueDelinearized(double rgbComponent) {
  const double normalized = rgbComponent / 100.0;
  const double delin = normalized <= 0.0031308 ? normalized * 12.92
                                               : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return delin * 255.0;
}

double chromaticAdaptation(double component) {
  const double af = std::pow(std::abs(component), 0.42);
  return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
  const double adaptedAbs = std::abs(adapted);
  // Solves the compression for the power term; the max keeps the base of pow from going negative
  // when the magnitude exceeds 400.
  const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
  return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Uses the same a and b formulas as Cam16::fromArgb, so its angle can be compared with a requested
// hue. The result is in -pi..pi while targets are in 0..2 pi; areInCyclicOrder evens that out.
double hueOf(const Vec3& linrgb) {
  const Vec3 sd = mul(tables().scaledDiscountFromLinrgb, linrgb);
  const double rA = chromaticAdaptation(sd[0]);
  const double gA = chromaticAdaptation(sd[1]);
  const double bA = chromaticAdaptation(sd[2]);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

// True when, turning upwards from a, b is met before c. It works across the zero angle: for 6.0,
// 0.1 and 1.0 the distances are 0.38 and 1.28. With a equal to c it is false.
bool areInCyclicOrder(double a, double b, double c) {
  return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double intercept(double source, double mid, double target) {
  return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
  return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
          source[2] + (target[2] - source[2]) * t};
}

// The point where the line through source and target reaches the given coordinate on one axis. The
// ends must differ on that axis, or intercept divides by zero.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// The nth of the (up to 12) points where the plane of constant Y meets an edge of the RGB cube.
Vec3 nthVertex(double y, int n) {
  const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
  // n picks the free channel in groups of four (red, green, blue), and the other two take each mix
  // of 0 and 100. For Y 50, n = 4 gives green 50 / 0.7152 = 69.9 with red and blue 0, while n = 0
  // would need red 235 and is rejected.
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    const double r = (y - coordA * kG - coordB * kB) / kR;
    if (isBounded(r)) return {r, coordA, coordB};
  } else if (n < 8) {
    const double g = (y - coordB * kR - coordA * kB) / kG;
    if (isBounded(g)) return {coordB, g, coordA};
  } else {
    const double b = (y - coordA * kR - coordB * kG) / kB;
    if (isBounded(b)) return {coordA, coordB, b};
  }
  // Marks an edge the plane misses; bisectToSegment recognises it by the negative first
  // coordinate.
  return {-1.0, -1.0, -1.0};
}

// Finds two vertices of the constant Y polygon whose hues enclose the target. The first vertex
// stands for both ends, and each later one inside the current arc replaces the end on its side of
// the target, so the arc only shrinks.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
  Vec3 left{-1.0, -1.0, -1.0};
  Vec3 right = left;
  double leftHue = 0.0, rightHue = 0.0;
  bool initialized = false, uncut = true;
  for (int n = 0; n < 12; ++n) {
    const Vec3 mid = nthVertex(y, n);
    if (mid[0] < 0) continue;
    const double midHue = hueOf(mid);
    if (!initialized) {
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    // While both ends are the same vertex the cyclic test is false for every hue, so uncut lets
    // the second vertex through to split the full circle.
    if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

// Plane i sits at i + 0.5 on the byte scale. For 100.2 the plane below is 99 (99.5) and the one
// above is 100 (100.5).
int criticalPlaneBelow(double x) { return static_cast<int>(std::floor(x - 0.5)); }
int criticalPlaneAbove(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

// Narrows the segment from bisectToSegment one axis at a time by binary search over the byte
// borders, always keeping the target hue between the ends. Both ends have luminance y, and so does
// each point on the line between them, so the tone is kept while the hue is approached.
Vec3 bisectToLimit(double y, double targetHue) {
  auto [left, right] = bisectToSegment(y, targetHue);
  double leftHue = hueOf(left);
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    int lPlane, rPlane;
    // The planes are rounded outwards, away from the other end, so that the search range covers
    // the whole segment.
    if (left[axis] < right[axis]) {
      lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
      rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
    } else {
      lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
      rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
    }
    // Eight halvings suffice for the widest range, -1 to 255. Those outer values are never used as
    // an index, because mPlane lies strictly between the two planes.
    for (int i = 0; i < 8; ++i) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
      const Vec3 mid = setCoordinate(left, tables().criticalPlanes[mPlane], right, axis);
      const double midHue = hueOf(mid);
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return lerpPoint(left, 0.5, right);
}

// Newton's method on J; 0 when the colour lies outside the sRGB gamut.
Argb findResultByJ(double hueRadians, double chroma, double y) {
  const auto& vc = ViewingConditions::standard();
  // First guess for J; the loop corrects it until the luminance of the colour matches y.
  double j = std::sqrt(y) * 11.0;
  // The reciprocal of the factor that Cam16::fromArgb applies to chroma; the steps below undo that
  // method's formulas in reverse order.
  const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int iteration = 0; iteration < 5; ++iteration) {
    const double jNormalized = j / 100.0;
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    // Solves the equations for p2, a and b for the three adapted responses; 1403 is the common
    // denominator.
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 linrgb = mul(tables().linrgbFromScaledDiscount,
                            Vec3{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                                 inverseChromaticAdaptation(bA)});
    // A negative channel means no sRGB colour has this appearance. Zero cannot be confused with a
    // result, as argbFromLinrgb sets full alpha.
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    const double fnj =
        kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    if (fnj <= 0) return 0;
    // The last round is accepted even if the tolerance on Y was not reached. Overshoot up to
    // 100.01 counts as rounding error and is clamped during encoding.
    if (iteration == 4 || std::abs(fnj - y) < 0.002) {
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      return argbFromLinrgb(linrgb);
    }
    // Takes Y as roughly proportional to J squared, which makes the slope 2 * fnj / j. With j 55,
    // fnj 30 and y 25 the next j is about 50.4.
    j = j - (fnj - y) * j / (2 * fnj);
  }
  return 0;
}

}  // namespace

// Built once, in dependency order: the adapting luminance (about 11.7) determines d and fl, n
// determines nbb, and aw needs all of these.
const ViewingConditions& ViewingConditions::standard() {
  static const ViewingConditions vc = [] {
    const Vec3 whitePoint{95.047, 100.0, 108.883};
    const double adaptingLuminance = 200.0 / kPi * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const Vec3 rgbW = mul(kXyzToCam16Rgb, whitePoint);
    const double f = 0.8 + surround / 10.0;
    const double c =
        f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    ViewingConditions out{};
    out.nc = f;
    out.c = c;
    // d blends between full adaptation, which would scale white to 100, and a gain of 1, which
    // leaves the channel alone.
    for (int i = 0; i < 3; ++i) out.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    out.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    out.flRoot = std::pow(out.fl, 0.25);
    out.n = yFromLstar(backgroundLstar) / whitePoint[1];
    out.z = 1.48 + std::sqrt(out.n);
    out.nbb = 0.725 / std::pow(out.n, 0.2);
    out.ncb = out.nbb;
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
      const double factor = std::pow(out.fl * out.rgbD[i] * rgbW[i] / 100.0, 0.42);
      rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The same sum as p2 * nbb in Cam16::fromArgb, taken for white, which is why white comes out
    // at J 100.
    out.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * out.nbb;
    return out;
  }();
  return vc;
}

Cam16 Cam16::fromArgb(Argb argb) {
  const auto& vc = ViewingConditions::standard();
  const Vec3 rgbC = mul(kXyzToCam16Rgb, xyzFromArgb(argb));
  Vec3 rgbA{};
  for (int i = 0; i < 3; ++i) {
    const double rD = vc.rgbD[i] * rgbC[i];
    // The power is taken of the magnitude and the sign put back afterwards, because pow of a
    // negative base with this exponent is not a number.
    const double af = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    rgbA[i] = signum(rD) * 400.0 * af / (af + 27.13);
  }
  const double a = (11.0 * rgbA[0] + -12.0 * rgbA[1] + rgbA[2]) / 11.0;
  const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
  const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
  const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
  const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  // The 0.305 keeps the divisor above zero for black, whose chroma and J are then 0.
  const double t = p1 * std::hypot(a, b) / (u + 0.305);
  const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
  Cam16 cam;
  cam.hue = hue;
  cam.j = j;
  cam.chroma = alpha * std::sqrt(j / 100.0);
  return cam;
}

Argb Hct::solve(double hue, double chroma, double tone) {
  // Near black, near white or without chroma, hue has no visible effect, so the grey of that tone
  // is the answer. Tones outside 0..100 end up black or white through clamping.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) return argbFromLstar(tone);
  const double hueRadians = sanitizeDegrees(hue) / 180.0 * kPi;
  const double y = yFromLstar(tone);
  const Argb exact = findResultByJ(hueRadians, chroma, y);
  if (exact != 0) return exact;
  return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

Hct Hct::fromArgb(Argb argb) {
  const Cam16 cam = Cam16::fromArgb(argb);
  Hct hct;
  hct.hue_ = cam.hue;
  hct.chroma_ = cam.chroma;
  // Tone is L* and not cam.j, matching what solve expects as its third argument.
  hct.tone_ = lstarFromArgb(argb);
  hct.argb_ = argb;
  return hct;
}

}  // namespace quorvel::color
