/*
 * Turns one seed colour into a full set of light or dark scheme colours, and blends two such sets.
 * fromSeed builds six palettes and asks a ToneResolver for the tone of each role; the role's
 * palette then turns that tone into a colour. Tones start from the kSpecs table and move when they
 * miss the contrast required against another role, crowd their pair partner or fall in a band of
 * mid tones. The resolver recurses into background roles and caches what it finds, so roles can be
 * requested in any order. The enums, kSpecs and the palette array are tied together by position.
 */
#include "app/defines/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/common/color/tonal_palette.h"

namespace quorvel {
namespace {

using color::TonalPalette;

// Contrast of two tones, from their relative luminance.
double ratioOfTones(double a, double b) {
  // The clamp keeps tones outside 0..100 from giving luminances off the scale. Argument order does
  // not matter: the result runs from 1 for equal tones to 21 for 0 against 100, (100 + 5) / (0 +
  // 5).
  const double ya = color::yFromLstar(std::clamp(a, 0.0, 100.0));
  const double yb = color::yFromLstar(std::clamp(b, 0.0, 100.0));
  return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}

// Solves the contrast formula for the lighter side and gives -1 when that tone would lie above
// 100. From tone 0 at ratio 7 the luminance needed is 7 * (0 + 5) - 5 = 30, about tone 61.7,
// returned as about 62.
double lighterTone(double tone, double ratio) {
  if (tone < 0 || tone > 100) return -1;
  const double darkY = color::yFromLstar(tone);
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double real = (std::max(lightY, darkY) + 5.0) / (std::min(lightY, darkY) + 5.0);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  // The extra 0.4 steps past the exact solution, so small rounding errors do not leave the result
  // just short of the ratio.
  const double value = color::lstarFromY(lightY) + 0.4;
  return value < 0 || value > 100 ? -1 : value;
}

// Mirror of lighterTone for the darker side. From tone 100 at ratio 7 the luminance is 105 / 7 - 5
// = 10, about tone 37.8, returned as about 37.4. When the starting tone is too dark the luminance
// comes out negative and the result is -1.
double darkerTone(double tone, double ratio) {
  if (tone < 0 || tone > 100) return -1;
  const double lightY = color::yFromLstar(tone);
  const double darkY = (lightY + 5.0) / ratio - 5.0;
  const double real = (std::max(lightY, darkY) + 5.0) / (std::min(lightY, darkY) + 5.0);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  const double value = color::lstarFromY(darkY) - 0.4;
  return value < 0 || value > 100 ? -1 : value;
}

// Rounds first, so 59.4 counts as 59 and takes a light foreground, while 59.5 counts as 60 and
// takes a dark one.
bool prefersLightForeground(double tone) { return std::round(tone) < 60.0; }

// The tone nearest in spirit to `bgTone`'s side that reaches `ratio` against it.
double foregroundTone(double bgTone, double ratio) {
  // A failed search falls back to the end of the scale, the best that side can offer. Tone 40 at
  // ratio 7 fails both ways, so 100 (about 6.5) is weighed against 0 (3.25) and 100 wins.
  double lighter = lighterTone(bgTone, ratio);
  if (lighter < 0) lighter = 100;
  double darker = darkerTone(bgTone, ratio);
  if (darker < 0) darker = 0;
  const double lighterRatio = ratioOfTones(lighter, bgTone);
  const double darkerRatio = ratioOfTones(darker, bgTone);
  if (prefersLightForeground(bgTone)) {
    // When neither side reaches the ratio and they differ by less than 0.1, the light tone is kept
    // even if the dark one scores slightly higher.
    const bool negligible =
        std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
  }
  // From 60 up the preference turns round: a dark tone that reaches the ratio wins even when the
  // light one contrasts more.
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// The values index the palettes array in fromSeed, so both must keep the same order.
enum Palette { kPrimary, kSecondary, kTertiary, kNeutral, kNeutralVariant, kError };

// The values index kSpecs and the resolver's cache, so a new role goes before kRoleCount and needs
// its spec at the same position.
enum RoleId {
  kBackground,
  kOnBackground,
  kSurface,
  kSurfaceDim,
  kSurfaceBright,
  kContainerLowest,
  kContainerLow,
  kContainer,
  kContainerHigh,
  kContainerHighest,
  kOnSurface,
  kSurfaceVariant,
  kOnSurfaceVariant,
  kInverseSurface,
  kInverseOnSurface,
  kOutline,
  kOutlineVariant,
  kShadow,
  kScrim,
  kSurfaceTint,
  kPrimaryRole,
  kOnPrimary,
  kPrimaryContainer,
  kOnPrimaryContainer,
  kInversePrimary,
  kSecondaryRole,
  kOnSecondary,
  kSecondaryContainer,
  kOnSecondaryContainer,
  kTertiaryRole,
  kOnTertiary,
  kTertiaryContainer,
  kOnTertiaryContainer,
  kErrorRole,
  kOnError,
  kErrorContainer,
  kOnErrorContainer,
  kRoleCount
};

// Both markers are negative so they cannot collide with a RoleId. Neither may be used as an index:
// tone() translates the first, and compute() tests for the second before it looks up a background.
constexpr int kHighestSurface = -2;  // surface bright in dark schemes, surface dim in light ones
constexpr int kNone = -1;

// One role of the scheme at standard contrast: its palette, its tone in light and dark schemes,
// the role it must stand out from and by how much, and the role it keeps a fixed tone distance to.
struct RoleSpec {
  Palette palette;
  // Starting tones, which the resolver may move.
  double light, dark;
  bool isBackground = false;
  // A RoleId, kHighestSurface or kNone; with kNone the starting tone is final and `contrast` is
  // not consulted.
  int background = kNone;
  double contrast = 0;
  int pairContainer = kNone;  // set on both members of a container/accent pair
  int pairAccent = kNone;
};

// Accents must reach 4.5 against the highest surface. In a light scheme 40 against surface dim at
// 87 gives about 4.6, so the starting tone stands.
constexpr RoleSpec accentRole(Palette p, int container, int accent) {
  return {p, 40, 80, true, kHighestSurface, 4.5, container, accent};
}
// A contrast of 1 is met by any two tones, so a container leaves its starting tone only through
// the pair adjustment.
constexpr RoleSpec containerRole(Palette p, int container, int accent) {
  return {p, 90, 30, true, kHighestSurface, 1, container, accent};
}

// Entries are matched to RoleId by position alone; the name comments are not checked. Omitted
// trailing fields take the RoleSpec defaults. Background links must not form a cycle, because the
// resolver follows them recursively.
constexpr RoleSpec kSpecs[kRoleCount] = {
    /* background */ {kNeutral, 98, 6, true},
    /* onBackground */ {kNeutral, 10, 90, false, kBackground, 3},
    /* surface */ {kNeutral, 98, 6, true},
    /* surfaceDim */ {kNeutral, 87, 6, true},
    /* surfaceBright */ {kNeutral, 98, 24, true},
    /* containerLowest */ {kNeutral, 100, 4, true},
    /* containerLow */ {kNeutral, 96, 10, true},
    /* container */ {kNeutral, 94, 12, true},
    /* containerHigh */ {kNeutral, 92, 17, true},
    /* containerHighest */ {kNeutral, 90, 22, true},
    /* onSurface */ {kNeutral, 10, 90, false, kHighestSurface, 7},
    /* surfaceVariant */ {kNeutralVariant, 90, 30, true},
    /* onSurfaceVariant */ {kNeutralVariant, 30, 80, false, kHighestSurface, 4.5},
    /* inverseSurface */ {kNeutral, 20, 90},
    /* inverseOnSurface */ {kNeutral, 95, 20, false, kInverseSurface, 7},
    /* outline */ {kNeutralVariant, 50, 60, false, kHighestSurface, 3},
    /* outlineVariant */ {kNeutralVariant, 80, 30, false, kHighestSurface, 1},
    /* shadow */ {kNeutral, 0, 0},
    /* scrim */ {kNeutral, 0, 0},
    /* surfaceTint */ {kPrimary, 40, 80, true},
    /* primary */ accentRole(kPrimary, kPrimaryContainer, kPrimaryRole),
    /* onPrimary */ {kPrimary, 100, 20, false, kPrimaryRole, 7},
    /* primaryContainer */ containerRole(kPrimary, kPrimaryContainer, kPrimaryRole),
    /* onPrimaryContainer */ {kPrimary, 30, 90, false, kPrimaryContainer, 4.5},
    /* inversePrimary */ {kPrimary, 80, 40, false, kInverseSurface, 4.5},
    /* secondary */ accentRole(kSecondary, kSecondaryContainer, kSecondaryRole),
    /* onSecondary */ {kSecondary, 100, 20, false, kSecondaryRole, 7},
    /* secondaryContainer */ containerRole(kSecondary, kSecondaryContainer, kSecondaryRole),
    /* onSecondaryContainer */ {kSecondary, 30, 90, false, kSecondaryContainer, 4.5},
    /* tertiary */ accentRole(kTertiary, kTertiaryContainer, kTertiaryRole),
    /* onTertiary */ {kTertiary, 100, 20, false, kTertiaryRole, 7},
    /* tertiaryContainer */ containerRole(kTertiary, kTertiaryContainer, kTertiaryRole),
    /* onTertiaryContainer */ {kTertiary, 30, 90, false, kTertiaryContainer, 4.5},
    /* error */ accentRole(kError, kErrorContainer, kErrorRole),
    /* onError */ {kError, 100, 20, false, kErrorRole, 7},
    /* errorContainer */ containerRole(kError, kErrorContainer, kErrorRole),
    /* onErrorContainer */ {kError, 30, 90, false, kErrorContainer, 4.5},
};

// Works out final tones for one brightness. Each result is cached, so a role that serves as
// background for several others is computed once per resolver.
class ToneResolver {
 public:
  explicit ToneResolver(bool dark) : dark_(dark) {}

  double tone(int role) {
    // Must come before the cache lookup, since the marker is negative. It leads to starting tone
    // 24 in dark schemes and 87 in light ones.
    if (role == kHighestSurface) role = dark_ ? kSurfaceBright : kSurfaceDim;
    if (!cache_[role]) cache_[role] = compute(role);
    return *cache_[role];
  }

 private:
  double initial(int role) const { return dark_ ? kSpecs[role].dark : kSpecs[role].light; }

  double compute(int role) {
    const RoleSpec& spec = kSpecs[role];
    if (spec.background == kNone) return initial(role);
    const double bgTone = tone(spec.background);
    // Paired roles are settled together, as moving one may force the other to move.
    if (spec.pairContainer != kNone) return pairTone(role, bgTone);
    double answer = initial(role);
    // The designed tone is kept whenever it already has enough contrast; a replacement is searched
    // for only when it falls short.
    if (ratioOfTones(bgTone, answer) < spec.contrast)
      answer = foregroundTone(bgTone, spec.contrast);
    if (spec.isBackground && answer >= 50 && answer < 60) {
      answer = ratioOfTones(49, bgTone) >= spec.contrast ? 49 : 60;
    }
    return answer;
  }

  // The container is the member nearer to the surface; the accent keeps at least 10 tones away
  // from it, further from the surface, and neither lands in the muddy 50..59 band.
  double pairTone(int role, double bgTone) {
    // Both specs of a pair name the same two roles, so asking for either one computes the same two
    // tones and returns the one requested.
    const RoleSpec& spec = kSpecs[role];
    const int nearer = spec.pairContainer;
    const int farther = spec.pairAccent;
    constexpr double delta = 10;
    // Direction away from the surface: accents go lighter in dark schemes and darker in light
    // ones. Multiplying a difference by it lets one comparison serve both.
    const double dir = dark_ ? 1 : -1;
    auto reach = [&](int r) {
      const double t = initial(r);
      return ratioOfTones(bgTone, t) >= kSpecs[r].contrast
                 ? t
                 : foregroundTone(bgTone, kSpecs[r].contrast);
    };
    double nTone = reach(nearer);
    double fTone = reach(farther);
    // The accent gives way first: in a dark scheme a container at 30 and an accent at 35 become 30
    // and 40. If the clamp cuts the gap short, the container backs off instead, so 95 first pushes
    // the accent to 100 and then drops to 90.
    if ((fTone - nTone) * dir < delta) {
      fTone = std::clamp(nTone + delta * dir, 0.0, 100.0);
      if ((fTone - nTone) * dir < delta) nTone = std::clamp(fTone - delta * dir, 0.0, 100.0);
    }
    // Leaving the band must not shrink the gap, so the accent is pushed along. A container at 55
    // becomes 60 with the accent at 70 or more in a dark scheme, or 49 with the accent at 39 or
    // less in a light one.
    if (nTone >= 50 && nTone < 60) {
      if (dir > 0) {
        nTone = 60;
        fTone = std::max(fTone, nTone + delta * dir);
      } else {
        nTone = 49;
        fTone = std::min(fTone, nTone + delta * dir);
      }
    } else if (fTone >= 50 && fTone < 60) {
      // Only the accent is in the band here, and it leaves it away from the container, so the gap
      // can only grow.
      fTone = dir > 0 ? 60 : 49;
    }
    return role == nearer ? nTone : fTone;
  }

  bool dark_;
  std::optional<double> cache_[kRoleCount];
};

}  // namespace

ColorScheme ColorScheme::fromSeed(Argb seed, bool dark) {
  const color::Hct source = color::Hct::fromArgb(seed);
  const double hue = source.hue();
  // Listed in the order of the Palette enum. Of the seed only the hue is used, and the error
  // palette ignores even that. Adding 60 can pass a full turn, as 330 gives 390, hence
  // sanitizeDegrees.
  const TonalPalette palettes[] = {
      TonalPalette(hue, 36),
      TonalPalette(hue, 16),
      TonalPalette(color::sanitizeDegrees(hue + 60), 24),
      TonalPalette(hue, 6),
      TonalPalette(hue, 8),
      TonalPalette(25, 84),
  };
  // One resolver serves all the roles, so they share its cached tones.
  ToneResolver resolver(dark);
  auto role = [&](RoleId id) { return palettes[kSpecs[id].palette].tone(resolver.tone(id)); };
  // The colour members have no default values, so a role added to the struct must also be assigned
  // below.
  ColorScheme s;
  s.dark = dark;
  s.primary = role(kPrimaryRole);
  s.onPrimary = role(kOnPrimary);
  s.primaryContainer = role(kPrimaryContainer);
  s.onPrimaryContainer = role(kOnPrimaryContainer);
  s.secondary = role(kSecondaryRole);
  s.onSecondary = role(kOnSecondary);
  s.secondaryContainer = role(kSecondaryContainer);
  s.onSecondaryContainer = role(kOnSecondaryContainer);
  s.tertiary = role(kTertiaryRole);
  s.onTertiary = role(kOnTertiary);
  s.tertiaryContainer = role(kTertiaryContainer);
  s.onTertiaryContainer = role(kOnTertiaryContainer);
  s.error = role(kErrorRole);
  s.onError = role(kOnError);
  s.errorContainer = role(kErrorContainer);
  s.onErrorContainer = role(kOnErrorContainer);
  s.background = role(kBackground);
  s.onBackground = role(kOnBackground);
  s.surface = role(kSurface);
  s.onSurface = role(kOnSurface);
  s.surfaceVariant = role(kSurfaceVariant);
  s.onSurfaceVariant = role(kOnSurfaceVariant);
  s.outline = role(kOutline);
  s.outlineVariant = role(kOutlineVariant);
  s.shadow = role(kShadow);
  s.scrim = role(kScrim);
  s.inverseSurface = role(kInverseSurface);
  s.inverseOnSurface = role(kInverseOnSurface);
  s.inversePrimary = role(kInversePrimary);
  s.surfaceTint = role(kSurfaceTint);
  s.surfaceDim = role(kSurfaceDim);
  s.surfaceBright = role(kSurfaceBright);
  s.surfaceContainerLowest = role(kContainerLowest);
  s.surfaceContainerLow = role(kContainerLow);
  s.surfaceContainer = role(kContainer);
  s.surfaceContainerHigh = role(kContainerHigh);
  s.surfaceContainerHighest = role(kContainerHighest);
  return s;
}

// The `dark` flag cannot be blended, so it switches to that of `other` at t = 0.5. The colours
// copied with it are then overwritten through roles(); one missing from that list would jump at
// the midpoint instead of fading.
ColorScheme ColorScheme::lerp(const ColorScheme& other, double t) const {
  ColorScheme out = t < 0.5 ? *this : other;
  for (const Role& r : roles())
    out.*r.member = color::lerpArgb(this->*r.member, other.*r.member, t);
  return out;
}

// Pairs each member's name with a pointer to it, so lerp can walk the colours without naming them.
// The size is fixed: with fewer than 37 entries the rest would hold null pointers, which lerp
// would then follow.
const std::array<ColorScheme::Role, 37>& ColorScheme::roles() {
#define QUORVEL_ROLE(name) \
  Role { #name, &ColorScheme::name }
  static const std::array<Role, 37> kRoles = {
      QUORVEL_ROLE(primary),
      QUORVEL_ROLE(onPrimary),
      QUORVEL_ROLE(primaryContainer),
      QUORVEL_ROLE(onPrimaryContainer),
      QUORVEL_ROLE(secondary),
      QUORVEL_ROLE(onSecondary),
      QUORVEL_ROLE(secondaryContainer),
      QUORVEL_ROLE(onSecondaryContainer),
      QUORVEL_ROLE(tertiary),
      QUORVEL_ROLE(onTertiary),
      QUORVEL_ROLE(tertiaryContainer),
      QUORVEL_ROLE(onTertiaryContainer),
      QUORVEL_ROLE(error),
      QUORVEL_ROLE(onError),
      QUORVEL_ROLE(errorContainer),
      QUORVEL_ROLE(onErrorContainer),
      QUORVEL_ROLE(background),
      QUORVEL_ROLE(onBackground),
      QUORVEL_ROLE(surface),
      QUORVEL_ROLE(onSurface),
      QUORVEL_ROLE(surfaceVariant),
      QUORVEL_ROLE(onSurfaceVariant),
      QUORVEL_ROLE(outline),
      QUORVEL_ROLE(outlineVariant),
      QUORVEL_ROLE(shadow),
      QUORVEL_ROLE(scrim),
      QUORVEL_ROLE(inverseSurface),
      QUORVEL_ROLE(inverseOnSurface),
      QUORVEL_ROLE(inversePrimary),
      QUORVEL_ROLE(surfaceTint),
      QUORVEL_ROLE(surfaceDim),
      QUORVEL_ROLE(surfaceBright),
      QUORVEL_ROLE(surfaceContainerLowest),
      QUORVEL_ROLE(surfaceContainerLow),
      QUORVEL_ROLE(surfaceContainer),
      QUORVEL_ROLE(surfaceContainerHigh),
      QUORVEL_ROLE(surfaceContainerHighest),
  };
#undef QUORVEL_ROLE
  return kRoles;
}

}  // namespace quorvel
