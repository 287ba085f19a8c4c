// The legend beside the field view, painted with Qt into an overlay that
// the renderer lays over the frame: the field's name, the colour bar with
// values at its ends and in between, and marks at the smallest and largest
// value of the cells drawn.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include "view/gl_renderer.h"
#include "view/scale_bar.h"
#include "view/scene.h"

namespace ferlan {

// Size and place of the legend in a panel of width x height pixels: at the
// right edge, centred in height. A panel too small to hold it gets none.
struct TLegendPlace {
    int X = 0, Y = 0, Width = 0, Height = 0;  // Y from the bottom, as GL counts
    bool empty() const { return Width <= 0 || Height <= 0; }
};
TLegendPlace LegendPlace(int width, int height);

// The bar's rows within the legend picture, counted from its top.
constexpr int kLegendBarTop = 24;
constexpr int kLegendBarBottomGap = 40;  // rows below the bar: the minimum and maximum texts
constexpr int kLegendBarLeft = 10;
constexpr int kLegendBarWidth = 14;

// The font of every text painted with the view: the legend's and the
// caption's.
QFont LegendFont();

// The height of a saved picture's caption strip: one line of the legend's
// font with a little room around it.
int CaptionStripHeight();

// The picture with a caption strip below it: `caption` in one line of the
// legend's font, black on white, cut short with an ellipsis should it be
// wider than the picture.
QImage CaptionedPicture(const QImage& picture, const QString& caption);

// Paints `legend` for a panel of width x height pixels into `out`; an empty
// overlay when the legend is not shown or the panel is too small. `sep` is
// the decimal separator of the values.
void PaintLegend(const TLegend& legend, int width, int height, char sep, TOverlay& out);

// Paints the scale bar for a panel of width x height pixels into `out`, at
// its lower left corner: a black bar of bar.Pixels with its ends marked,
// its length above it ("1 м", `sep` the decimal separator), on white. An
// empty overlay without a bar, or when the panel is too small for it.
void PaintScaleBar(const TScaleBar& bar, int width, int height, char sep, TOverlay& out);
constexpr int kScaleBarMargin = 8;  // from the panel's left and bottom edges
constexpr int kScaleBarPad = 6;     // around the bar and its text

}  // namespace ferlan
