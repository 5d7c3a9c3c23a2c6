/*
 * Constants for laying out and animating views: how content fits a view's size, which parts of a
 * frame stretch, and the option bits and curves of block animations, combined with bitwise OR.
 */
#pragma once

#include <cstdint>

namespace ui {

// How a view shows content that does not match its size (images, custom drawing).
enum class ViewContentMode {
  ScaleToFill = 0,
  ScaleAspectFit = 1,
  ScaleAspectFill = 2,
  Redraw = 3,
  Center = 4,
  Top = 5,
  Bottom = 6,
  Left = 7,
  Right = 8,
  TopLeft = 9,
  TopRight = 10,
  BottomLeft = 11,
  BottomRight = 12,
};

// Which parts of a view's frame stretch when its superview's size changes.
using ViewAutoresizing = unsigned;
// Six independent bits, 0 through 5. A view that follows both dimensions of its superview, as a
// window's root view does, uses FlexibleWidth | FlexibleHeight = 2 | 16 = 18.
inline constexpr ViewAutoresizing kViewAutoresizingNone = 0;
inline constexpr ViewAutoresizing kViewAutoresizingFlexibleLeftMargin = 1u << 0;
inline constexpr ViewAutoresizing kViewAutoresizingFlexibleWidth = 1u << 1;
inline constexpr ViewAutoresizing kViewAutoresizingFlexibleRightMargin = 1u << 2;
inline constexpr ViewAutoresizing kViewAutoresizingFlexibleTopMargin = 1u << 3;
inline constexpr ViewAutoresizing kViewAutoresizingFlexibleHeight = 1u << 4;
inline constexpr ViewAutoresizing kViewAutoresizingFlexibleBottomMargin = 1u << 5;

// Options of block animations, with the device's bit values.
using ViewAnimationOptions = std::uint64_t;
// Bits 0 through 9 are separate flags that may be set together; the curve and transition further
// down are numbered fields, not flags.
inline constexpr ViewAnimationOptions kViewAnimationOptionLayoutSubviews = 1u << 0;
inline constexpr ViewAnimationOptions kViewAnimationOptionAllowUserInteraction = 1u << 1;
inline constexpr ViewAnimationOptions kViewAnimationOptionBeginFromCurrentState = 1u << 2;
inline constexpr ViewAnimationOptions kViewAnimationOptionRepeat = 1u << 3;
inline constexpr ViewAnimationOptions kViewAnimationOptionAutoreverse = 1u << 4;
inline constexpr ViewAnimationOptions kViewAnimationOptionOverrideInheritedDuration = 1u << 5;
inline constexpr ViewAnimationOptions kViewAnimationOptionOverrideInheritedCurve = 1u << 6;
inline constexpr ViewAnimationOptions kViewAnimationOptionAllowAnimatedContent = 1u << 7;
inline constexpr ViewAnimationOptions kViewAnimationOptionShowHideTransitionViews = 1u << 8;
inline constexpr ViewAnimationOptions kViewAnimationOptionOverrideInheritedOptions = 1u << 9;
// The curve is a two-bit field at bit 16 holding 0 to 3, so a value carries one curve only.
// EaseInOut is zero, which is what an unset field means.
inline constexpr ViewAnimationOptions kViewAnimationOptionCurveEaseInOut = 0u << 16;
inline constexpr ViewAnimationOptions kViewAnimationOptionCurveEaseIn = 1u << 16;
inline constexpr ViewAnimationOptions kViewAnimationOptionCurveEaseOut = 2u << 16;
inline constexpr ViewAnimationOptions kViewAnimationOptionCurveLinear = 3u << 16;
// The transition is a three-bit field at bit 20 holding 0 to 7, with None as zero. For example,
// CurveEaseOut | TransitionCrossDissolve gives (2 << 16) | (5 << 20) = 0x520000.
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionNone = 0u << 20;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionFlipFromLeft = 1u << 20;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionFlipFromRight = 2u << 20;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionCurlUp = 3u << 20;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionCurlDown = 4u << 20;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionCrossDissolve = 5u << 20;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionFlipFromTop = 6u << 20;
inline constexpr ViewAnimationOptions kViewAnimationOptionTransitionFlipFromBottom = 7u << 20;

// These match the values of the curve field, so a curve can be read back as (options >> 16) & 3.
enum class ViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

}  // namespace ui
