/*
 * Evaluates easing curves by solving a cubic Bézier numerically, and offers fixed curves as plain
 * functions that fit the Curve pointer type.
 */
#pragma once

#include <cmath>

// Easing curves of the animations, as functions of t in 0..1.
namespace quorvel::curves {

// A cubic Bézier from (0,0) to (1,1) with the two given control points.
class Cubic {
 public:
  // The arguments are x1, y1, x2, y2. Both x values should lie in 0..1, so that x rises steadily
  // and the bisection finds one answer.
  constexpr Cubic(double a, double b, double c, double d) : a_(a), b_(b), c_(c), d_(d) {}
  double operator()(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    double lo = 0, hi = 1;
    // Forty halvings narrow the curve parameter to about 1e-12.
    for (int i = 0; i < 40; ++i) {
      const double mid = (lo + hi) / 2;
      if (evaluate(a_, c_, mid) < t) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    // The result can pass 1 when a control y does, as in easeOutBack with 1.275.
    return evaluate(b_, d_, (lo + hi) / 2);
  }

 private:
  static double evaluate(double p1, double p2, double m) {
    return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
  }
  double a_, b_, c_, d_;
};

inline double linear(double t) { return t; }
inline double ease(double t) { return Cubic(0.25, 0.1, 0.25, 1.0)(t); }
inline double easeIn(double t) { return Cubic(0.42, 0, 1, 1)(t); }
inline double easeOut(double t) { return Cubic(0, 0, 0.58, 1)(t); }
inline double easeInOut(double t) { return Cubic(0.42, 0, 0.58, 1)(t); }
inline double easeOutCubic(double t) { return Cubic(0.215, 0.61, 0.355, 1)(t); }
inline double easeOutBack(double t) { return Cubic(0.175, 0.885, 0.32, 1.275)(t); }
inline double fastOutSlowIn(double t) { return Cubic(0.4, 0, 0.2, 1)(t); }

using Curve = double (*)(double);

}  // namespace quorvel::curves
