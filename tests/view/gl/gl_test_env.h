// Shared by the GL tests: the display check and the wait of tests/support,
// an offscreen GL frame with a compatibility profile context, pixel access,
// and the fixed-function lighting formula the renderer's light set-up must
// produce.
#pragma once

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "support/display.h"
#include "support/event_loop.h"

namespace ferlan::test {

using support::HaveDisplay;
using support::WaitFor;

struct TRgb {
    int r, g, b;
    bool white() const { return r == 255 && g == 255 && b == 255; }
};

inline std::ostream& operator<<(std::ostream& o, const TRgb& c) {
    return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Pixels of a frame, rows from the bottom as OpenGL counts them.
struct TPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    TRgb at(int x, int y) const {
        const uint8_t* p = rgba.data() + 4 * (static_cast<size_t>(y) * width + x);
        return {p[0], p[1], p[2]};
    }
    size_t nonWhite() const {
        size_t n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += !at(x, y).white();
        return n;
    }
    // Bounding box of the drawn (non-white) pixels; empty when x0 > x1.
    struct TBox {
        int x0, y0, x1, y1;
    };
    TBox drawnBox() const {
        TBox b{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!at(x, y).white()) {
                    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                }
        return b;
    }
};

// An offscreen compatibility-profile context drawing into a framebuffer
// object with a depth buffer: the same set-up as the panel's, without a
// window.
class TOffscreenGL {
public:
    bool Create(int width, int height) {
        QSurfaceFormat f;
        f.setRenderableType(QSurfaceFormat::OpenGL);
        f.setProfile(QSurfaceFormat::CompatibilityProfile);
        f.setDepthBufferSize(24);
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(f);
        if (!context_->create()) return false;
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        if (!context_->makeCurrent(surface_.get())) return false;
        QOpenGLFramebufferObjectFormat ff;
        ff.setAttachment(QOpenGLFramebufferObject::Depth);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height, ff);
        return fbo_->isValid() && fbo_->bind();
    }
    ~TOffscreenGL() {
        if (context_ && surface_) {
            context_->makeCurrent(surface_.get());
            fbo_.reset();
            context_->doneCurrent();
        }
    }
    TPixels Read() const {
        TPixels p;
        p.width = fbo_->width();
        p.height = fbo_->height();
        p.rgba.resize(4 * static_cast<size_t>(p.width) * p.height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        return p;
    }

private:
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

using TVec3 = std::array<double, 3>;

// A model point or the model normal turned by the view rotation: about z
// first, then y, then x (the matrix product Rx * Ry * Rz).
inline TVec3 Turn(const TVec3& p, double ax, double ay, double az) {
    const double d = 3.14159265358979323846 / 180.0;
    TVec3 q = p;
    const double cz = std::cos(az * d), sz = std::sin(az * d);
    q = {cz * q[0] - sz * q[1], sz * q[0] + cz * q[1], q[2]};
    const double cy = std::cos(ay * d), sy = std::sin(ay * d);
    q = {cy * q[0] + sy * q[2], q[1], -sy * q[0] + cy * q[2]};
    const double cx = std::cos(ax * d), sx = std::sin(ax * d);
    q = {q[0], cx * q[1] - sx * q[2], sx * q[1] + cx * q[2]};
    return q;
}

// The fixed-function lighting of one vertex under the renderer's set-up:
// global ambient 0.2 and light 1 at (100, 100, 0) in eye space with ambient
// 0.6, white diffuse and specular; colour material makes the vertex colour
// the ambient and diffuse material; specular material 0.6, shininess 10;
// viewer at infinity along +z. The normal is the default (0, 0, 1) turned
// with the model.
inline TVec3 LitColour(const TVec3& eye, const TVec3& normal, const TVec3& colour) {
    auto norm = [](TVec3 v) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return TVec3{v[0] / l, v[1] / l, v[2] / l};
    };
    auto dot = [](const TVec3& a, const TVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const TVec3 n = norm(normal);
    const TVec3 l = norm({100.0 - eye[0], 100.0 - eye[1], 0.0 - eye[2]});
    const double nl = dot(n, l);
    double highlight = 0.0;
    if (nl > 0.0) {
        const TVec3 h = norm({l[0], l[1], l[2] + 1.0});
        highlight = 0.6 * std::pow(std::max(0.0, dot(n, h)), 10.0);
    }
    TVec3 out;
    for (int c = 0; c < 3; ++c) {
        const double v = (0.2 + 0.6 + std::max(0.0, nl)) * colour[c] + highlight;
        out[c] = std::min(1.0, std::max(0.0, v));
    }
    return out;
}

}  // namespace ferlan::test
