#include "view/legend_image.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ferlan {

namespace {

constexpr int kWidth = 104;       // pixels across the legend
constexpr int kMostHeight = 260;  // its height in a tall panel
constexpr int kMargin = 8;        // from the panel's right edge and its top and bottom
constexpr int kTicks = 5;         // values along the bar: the ends and three between

QString Number(double v, char sep) { return QString::fromStdString(LegendNumber(v, sep)); }

// The colour of scale fraction q, as OpenGL clamps it and stores it in
// eight bits.
QColor ScaleColour(double q) {
    const double c = std::clamp(q, 0.0, 1.0);
    return QColor(int(std::lround(c * 255.0)), 0, int(std::lround((1.0 - c) * 255.0)));
}

}  // namespace

TLegendPlace LegendPlace(int width, int height) {
    const int h = std::min(kMostHeight, height - 2 * kMargin);
    if (h < kLegendBarTop + kLegendBarBottomGap + 40 || width < 3 * kWidth) return {};
    return {width - kWidth - kMargin, (height - h) / 2, kWidth, h};
}

QFont LegendFont() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(11);
    return font;
}

int CaptionStripHeight() { return QFontMetrics(LegendFont()).height() + 8; }

QImage CaptionedPicture(const QImage& picture, const QString& caption) {
    const int strip = CaptionStripHeight();
    QImage out(picture.width(), picture.height() + strip, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    // A thin rule between the view and its caption.
    p.setPen(QColor(160, 160, 160));
    p.drawLine(0, picture.height(), picture.width() - 1, picture.height());
    p.setPen(Qt::black);
    p.setFont(LegendFont());
    const QFontMetrics fm(LegendFont());
    const QString text = fm.elidedText(caption, Qt::ElideRight, std::max(picture.width() - 8, 1));
    p.drawText(QRect(4, picture.height() + 1, std::max(picture.width() - 8, 1), strip - 1),
               Qt::AlignLeft | Qt::AlignVCenter, text);
    return out;
}

void PaintLegend(const TLegend& legend, int width, int height, char sep, TOverlay& out) {
    const TLegendPlace place = LegendPlace(width, height);
    if (!legend.Shown || place.empty()) {
        out = TOverlay{};
        return;
    }
    QImage image(place.Width, place.Height, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        const QFont font = LegendFont();
        p.setFont(font);
        // A line more below the bar when it explains the overflow's colour.
        const QFontMetrics metrics(font);
        const int barBottom = place.Height - kLegendBarBottomGap - (legend.NotANumber ? metrics.height() : 0);  // one past the bar's last row
        const int barRows = barBottom - kLegendBarTop;
        // The bar: the top row is the scale's high end, the bottom row its
        // low end, each row the colour of the fraction at its middle.
        for (int row = 0; row < barRows; ++row) {
            const double q = 1.0 - (row + 0.5) / barRows;
            p.setPen(ScaleColour(q));
            p.drawLine(kLegendBarLeft, kLegendBarTop + row, kLegendBarLeft + kLegendBarWidth - 1, kLegendBarTop + row);
        }
        p.setPen(Qt::black);
        p.drawRect(kLegendBarLeft - 1, kLegendBarTop - 1, kLegendBarWidth + 1, barRows + 1);
        // The field's name, with its unit and its model when it has them:
        // "T, °C (СИ)".
        QString title = QString::fromLatin1(legend.Field);
        if (*legend.Unit) title += QStringLiteral(", ") + QCoreApplication::translate("TLegend", legend.Unit);
        if (*legend.Model) title += QStringLiteral(" (") + QCoreApplication::translate("TLegend", legend.Model) + QLatin1Char(')');
        p.drawText(QRect(0, 2, place.Width, kLegendBarTop - 6), Qt::AlignHCenter | Qt::AlignVCenter, title);

        // The values along the bar, with a tick at each.
        const QFontMetrics fm(font);
        const int textX = kLegendBarLeft + kLegendBarWidth + 6;
        const std::vector<double> ticks = LegendTicks(legend.Scale, kTicks);
        for (size_t n = 0; n < ticks.size(); ++n) {
            const int y = barBottom - 1 - int(std::lround(double(n) * (barRows - 1) / (ticks.size() - 1)));
            p.drawLine(kLegendBarLeft + kLegendBarWidth, y, kLegendBarLeft + kLegendBarWidth + 3, y);
            p.drawText(textX, y + fm.ascent() / 2 - 1, Number(ticks[n], sep));
        }

        // The smallest and largest value drawn: a mark beside the bar where
        // each lies (at the end when beyond the scale) and both in words.
        if (legend.HasRange) {
            auto markRow = [&](double v) {
                const double q = std::clamp(ScaleFraction(legend.Scale, v), 0.0, 1.0);
                return barBottom - 1 - int(std::lround((std::isfinite(q) ? q : 0.0) * (barRows - 1)));
            };
            p.setBrush(Qt::black);
            for (double v : {legend.Min, legend.Max}) {
                const int y = markRow(v);
                p.drawPolygon(QPolygon({QPoint(kLegendBarLeft - 2, y), QPoint(kLegendBarLeft - 8, y - 4),
                                        QPoint(kLegendBarLeft - 8, y + 4)}));
            }
            const int line = fm.height();
            p.drawText(2, barBottom + 4 + fm.ascent(), QCoreApplication::translate("TLegend", "макс ") + Number(legend.Max, sep));
            p.drawText(2, barBottom + 4 + line + fm.ascent(), QCoreApplication::translate("TLegend", "мин ") + Number(legend.Min, sep));
        }
        // Cells whose value is not a number are drawn in magenta: said with
        // a swatch of that colour.
        if (legend.NotANumber) {
            const int line = fm.height();
            const int top = barBottom + 4 + 2 * line;
            const QColor magenta(int(kNotANumberColour[0] * 255), int(kNotANumberColour[1] * 255), int(kNotANumberColour[2] * 255));
            p.fillRect(2, top + (line - 9) / 2, 9, 9, magenta);
            p.setPen(Qt::black);
            p.drawText(15, top + fm.ascent(), QCoreApplication::translate("TLegend", "переполнение"));
        }
    }
    // OpenGL counts rows from the bottom.
    image = image.mirrored(false, true);
    out.X = place.X;
    out.Y = place.Y;
    out.Width = place.Width;
    out.Height = place.Height;
    out.Rgba.resize(size_t(4) * place.Width * place.Height);
    for (int row = 0; row < place.Height; ++row)
        std::memcpy(out.Rgba.data() + size_t(4) * place.Width * row, image.constScanLine(row), size_t(4) * place.Width);
}

void PaintScaleBar(const TScaleBar& bar, int width, int height, char sep, TOverlay& out) {
    out = TOverlay{};
    if (bar.Pixels < 1) return;
    const QFont font = LegendFont();
    const QFontMetrics fm(font);
    const QString text = QCoreApplication::translate("TLegend", "%1 м").arg(Number(bar.Metres, sep));
    constexpr int kTick = 8, kThick = 3;
    const int w = std::max(bar.Pixels + 1, fm.horizontalAdvance(text)) + 2 * kScaleBarPad;
    const int h = kScaleBarPad + fm.height() + 2 + kTick + kScaleBarPad;
    if (w + 2 * kScaleBarMargin > width || h + 2 * kScaleBarMargin > height) return;
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        const int left = kScaleBarPad, right = kScaleBarPad + bar.Pixels;  // the bar spans [left, right)
        const int bottom = h - kScaleBarPad;                                // one past the ticks' last row
        p.drawText(QRect(0, kScaleBarPad, w, fm.height()), Qt::AlignHCenter | Qt::AlignVCenter, text);
        p.fillRect(left, bottom - kThick, bar.Pixels, kThick, Qt::black);
        p.fillRect(left, bottom - kTick, 1, kTick, Qt::black);
        p.fillRect(right - 1, bottom - kTick, 1, kTick, Qt::black);
    }
    image = image.mirrored(false, true);
    out.X = kScaleBarMargin;
    out.Y = kScaleBarMargin;
    out.Width = w;
    out.Height = h;
    out.Rgba.resize(size_t(4) * w * h);
    for (int row = 0; row < h; ++row)
        std::memcpy(out.Rgba.data() + size_t(4) * w * row, image.constScanLine(row), size_t(4) * w);
}

}  // namespace ferlan
