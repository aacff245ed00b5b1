#pragma once
// The windows are laid out in twips (1/1440 inch): 15 twips make one pixel at
// 96 dpi, and Qt scales those pixels on high-dpi screens.

#include <QRect>
#include <QSize>

namespace vlp::ui {

inline constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

inline QSize TwipsSize(int width, int height) {
    return {TwipsToPixels(width), TwipsToPixels(height)};
}

inline QRect TwipsRect(int left, int top, int width, int height) {
    return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

}  // namespace vlp::ui
