/*
 * Enumerations and edge bits for presenting view controllers and for their status-bar preferences.
 * Automatic and None sit below zero, outside the run of styles that starts at FullScreen.
 */
#pragma once

namespace ui {

enum class ModalPresentationStyle {
  Automatic = -2,
  None = -1,
  FullScreen = 0,
  PageSheet = 1,
  FormSheet = 2,
  CurrentContext = 3,
  Custom = 4,
  OverFullScreen = 5,
  OverCurrentContext = 6,
  Popover = 7,
};

enum class ModalTransitionStyle {
  CoverVertical = 0,
  FlipHorizontal = 1,
  CrossDissolve = 2,
  PartialCurl = 3
};

enum class StatusBarStyle { Default = 0, LightContent = 1, BlackOpaque = 2, DarkContent = 3 };

enum class StatusBarAnimation { None = 0, Fade = 1, Slide = 2 };

// Screen edges, as a bit set.
using RectEdge = unsigned;
inline constexpr RectEdge kRectEdgeNone = 0;
inline constexpr RectEdge kRectEdgeTop = 1u << 0;
inline constexpr RectEdge kRectEdgeLeft = 1u << 1;
inline constexpr RectEdge kRectEdgeBottom = 1u << 2;
inline constexpr RectEdge kRectEdgeRight = 1u << 3;
// The four edge bits together: 1 | 2 | 4 | 8 = 15.
inline constexpr RectEdge kRectEdgeAll = 15;

}  // namespace ui
