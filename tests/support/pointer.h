// Pointer gestures on a widget as the window system delivers them: press,
// moves with the buttons held, release, each a mouse event sent to the
// widget (the buttons state is explicit, which QTest's moves do not carry).
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

#include <vector>

namespace ferlan::support {

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press `button` at path[0], move through the rest of path with it held,
// release at the last point.
inline void Drag(QWidget* w, Qt::MouseButton button, const std::vector<QPoint>& path) {
    SendMouse(w, QEvent::MouseButtonPress, path.front(), button, button);
    for (size_t n = 1; n < path.size(); ++n) SendMouse(w, QEvent::MouseMove, path[n], Qt::NoButton, button);
    SendMouse(w, QEvent::MouseButtonRelease, path.back(), button, Qt::NoButton);
}

}  // namespace ferlan::support
